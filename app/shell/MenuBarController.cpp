#include "MenuBarController.h"

#include "AppUpdates.h"
#include "LucideBundle.h"
#include "TidewellMenuBarIcon.h"
#include "app/state/RuntimeViewModel.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace tidewell {

using Kind = RuntimeState::Kind;

namespace {

QIcon menuIcon(Lucide icon, const QColor& colour) {
    const TemplateImage image = LucideBundle::of(nullptr)->templateImage(icon);
    QIcon result;
    for (int pixels : {16, 32}) {
        QPixmap pixmap(pixels, pixels);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        image.draw(painter, QRectF(0, 0, pixels, pixels), colour);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace

MenuBarController::MenuBarController(RuntimeViewModel& model, AppUpdates& updates, Actions actions,
                                     QObject* parent)
    : QObject(parent), model_(model), updates_(updates), actions_(std::move(actions)) {
    menu_ = new QMenu;
    QFont headline = menu_->font();
    headline.setBold(true);
    state_ = menu_->addAction(QString());
    state_->setFont(headline);
    state_->setEnabled(false);
    version_ = menu_->addAction(QString());
    version_->setEnabled(false);
    menu_->addSeparator();
    open_ = menu_->addAction(QStringLiteral("Open Dashboard"));
    connect(open_, &QAction::triggered, this, [this] {
        if (actions_.openDashboard) {
            actions_.openDashboard();
        }
    });
    refresh_ = menu_->addAction(QStringLiteral("Refresh"));
    connect(refresh_, &QAction::triggered, this, [this] { model_.refresh(); });
    check_ = menu_->addAction(QStringLiteral("Check for Updates…"));
    check_->setEnabled(updates_.canCheckForUpdates());
    connect(check_, &QAction::triggered, this, [this] { updates_.checkForUpdates(); });
    menu_->addSeparator();
    quit_ = menu_->addAction(QStringLiteral("Quit"));
    connect(quit_, &QAction::triggered, this, [this] {
        if (actions_.quit) {
            actions_.quit();
        }
    });
    connect(menu_, &QMenu::aboutToShow, this, &MenuBarController::menuAboutToShow);

    // The panel is the desktop's, not the window's: the window's text colour can be near-white
    // on a light panel. The outlined icon reads on light and dark panels alike.
    tray_ = new QSystemTrayIcon(TidewellMenuBarIcon::panelIcon(), this);
    tray_->setContextMenu(menu_);
    // A left click opens the same menu, as a menu-bar item does.
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger) {
                    menu_->popup(QCursor::pos());
                }
            });

    for (auto signal : {&RuntimeViewModel::runtimeStateChanged, &RuntimeViewModel::snapshotChanged,
                        &RuntimeViewModel::isLoadingChanged}) {
        connect(&model_, signal, this, &MenuBarController::refresh);
    }
    // The state line's icon takes the menu's text colour: drawn again when the palette changes.
    QCoreApplication::instance()->installEventFilter(this);
    refresh();
}

bool MenuBarController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange) {
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

MenuBarController::~MenuBarController() {
    delete menu_;
}

void MenuBarController::show() {
    tray_->show();
}

QString MenuBarController::toolTip() const {
    return QStringLiteral("Tidewell — ") + QString::fromStdString(model_.runtimeState().title());
}

QString MenuBarController::accessibleName() const {
    return QStringLiteral("Tidewell, ") + QString::fromStdString(model_.runtimeState().title());
}

Lucide MenuBarController::stateIcon() const {
    switch (model_.runtimeState().kind()) {
    case Kind::degraded:
    case Kind::foreignBridge:
    case Kind::offline:
        return Lucide::triangleAlert;
    case Kind::detached:
        return Lucide::hardDrive;
    case Kind::unknown:
        return Lucide::circleQuestion;
    case Kind::starting:
        return Lucide::loader;
    case Kind::running:
        return Lucide::circleCheck;
    }
    return Lucide::circleQuestion;
}

void MenuBarController::refresh() {
    const QColor text = menu_->palette().color(QPalette::Active, QPalette::Text);
    state_->setText(QString::fromStdString(model_.runtimeState().title()));
    state_->setIcon(menuIcon(stateIcon(), text));
    const auto& snapshot = model_.snapshot();
    version_->setVisible(snapshot.has_value());
    if (snapshot) {
        const auto& api = snapshot->version.apiVersion;
        version_->setText(QStringLiteral("Docker API ") +
                          (api ? QString::fromStdString(*api) : QStringLiteral("unknown")));
    }
    refresh_->setEnabled(!model_.isLoading());
    tray_->setToolTip(toolTip());
    menu_->setAccessibleName(accessibleName());
}

void MenuBarController::menuAboutToShow() {
    model_.refresh();
}

} // namespace tidewell
