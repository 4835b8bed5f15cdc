#include "SidebarRuntimePanel.h"

#include "AppTheme.h"
#include "BusyIndicator.h"
#include "DisplayText.h"
#include "ElidedLabel.h"
#include "LucideIcon.h"
#include "TextStyle.h"
#include "app/state/RuntimeViewModel.h"
#include "core/runtime/DockerContext.h"
#include "core/runtime/RuntimeProcessConfiguration.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace tidewell {

using Kind = RuntimeState::Kind;

namespace {

// The state dot: a filled circle of 8 by 8.
class StateDot : public QWidget {
public:
    explicit StateDot(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }
    void setColour(const QColor& colour) {
        colour_ = colour;
        update();
    }
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawEllipse(QRectF(1, 1, 8, 8));
    }

private:
    QColor colour_;
};

// The toolkit's named state colours, as the system draws them.
const QColor yellow(255, 204, 0);
const QColor orange(255, 149, 0);
const QColor green(52, 199, 89);

} // namespace

SidebarRuntimePanel::SidebarRuntimePanel(RuntimeViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* dot = new StateDot(this);
    dot_ = dot;
    spinner_ = new BusyIndicator(this);
    spinner_->setFixedSize(10, 10);
    label_ = new ElidedLabel(QString(), Qt::ElideRight, this);
    label_->setFont(TextStyle::system(11));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label_->setMinimumWidth(20);
    // The longest state text does not fit one line of the narrowest sidebar.
    label_->setMaximumLineCount(2);
    button_ = new QPushButton(this);
    button_->setFont(TextStyle::system(11, TextStyle::Weight::medium));
    button_->setFixedHeight(18);
    // The mini prominent button: small, filled with the accent.
    button_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #0a84ff; color: white; border: none; border-radius: 5px;"
        " padding: 0 8px; }"
        "QPushButton:disabled { background: rgba(10, 132, 255, 90); color: rgba(255, 255, 255, "
        "150); }"));
    button_->setCursor(Qt::PointingHandCursor);
    connect(button_, &QPushButton::clicked, this, &SidebarRuntimePanel::buttonPressed);

    menu_ = new QMenu(this);
    menuButton_ = new QToolButton(this);
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setMenu(menu_);
    menuButton_->setFixedSize(20, 20);
    menuButton_->setToolTip(QStringLiteral("Runtime actions"));
    menuButton_->setAccessibleName(QStringLiteral("Runtime actions"));
    menuButton_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; }"
                       "QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* ellipsis = new LucideIcon(Lucide::ellipsis, menuButton_);
    ellipsis->setGeometry(4, 4, 12, 12);
    ellipsis->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(menu_, &QMenu::aboutToShow, this, &SidebarRuntimePanel::rebuildMenu);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    row->addWidget(menuButton_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);
    auto* strip = new QWidget(this);
    strip->setFixedHeight(36);
    strip->setLayout(row);
    column->addWidget(strip);
    // Start or Restart sits under the state text, not beside it: beside it, the text of the
    // states that need the button was cut to a few letters in the sidebar's width.
    buttonRow_ = new QWidget(this);
    auto* buttonLayout = new QHBoxLayout(buttonRow_);
    buttonLayout->setContentsMargins(10 + 10 + 8, 0, 10, 9);
    buttonLayout->setSpacing(0);
    buttonLayout->addWidget(button_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    buttonLayout->addStretch(1);
    column->addWidget(buttonRow_);

    AppTheme::bind(this, [this, ellipsis](const AppTheme& theme) {
        ellipsis->setColor(theme.textSecondary);
        QPalette palette = button_->palette();
        palette.setColor(QPalette::Button, theme.accent);
        palette.setColor(QPalette::ButtonText, Qt::white);
        button_->setPalette(palette);
        refresh();
    });
    for (auto signal :
         {&RuntimeViewModel::runtimeStateChanged, &RuntimeViewModel::serviceMessageChanged,
          &RuntimeViewModel::runtimeMessageChanged, &RuntimeViewModel::isRestartingChanged,
          &RuntimeViewModel::activeDockerContextChanged,
          &RuntimeViewModel::isDockerContextInstalledChanged}) {
        connect(&model_, signal, this, &SidebarRuntimePanel::refresh);
    }
    connect(&model_.dockerContextTakeoverPreference(),
            &DockerContextTakeoverPreference::isEnabledChanged, this,
            &SidebarRuntimePanel::refresh);
    rebuildMenu();
    refresh();
}

QSize SidebarRuntimePanel::sizeHint() const {
    return {210, layout()->sizeHint().height()};
}

bool SidebarRuntimePanel::hasConflict() const {
    return DockerContext::conflictingContext(model_.activeDockerContext(),
                                             model_.dockerContextTakeoverPreference().isEnabled())
        .has_value();
}

std::optional<QString> SidebarRuntimePanel::ownRestartProgress() const {
    // While our own restart or stop runs, the socket goes silent and its holder changes under
    // the probes: what they find then (a foreign holder, a socket that does not respond) is our
    // own doing, not something for the user to act on.
    const auto& progress = model_.runtimeMessage();
    if (!model_.isRestarting() || !progress || progress->empty()) {
        return std::nullopt;
    }
    return qs(*progress);
}

QString SidebarRuntimePanel::footerLabel() const {
    const auto& message = model_.serviceMessage();
    if (message && !message->empty()) {
        return qs(*message);
    }
    if (const auto progress = ownRestartProgress()) {
        return *progress;
    }
    const RuntimeState& state = model_.runtimeState();
    if (state.kind() == Kind::starting) {
        return QStringLiteral("Starting…");
    }
    if (state.kind() == Kind::running) {
        return QStringLiteral("Engine running · ") +
               QLatin1String(RuntimeProcessConfiguration::pinnedContainerVersion);
    }
    return qs(state.title());
}

QColor SidebarRuntimePanel::footerColor() const {
    const AppTheme theme = AppTheme::of(this);
    const auto& message = model_.serviceMessage();
    if (message) {
        const QLocale locale;
        return locale.toLower(qs(*message)).contains(locale.toLower(QStringLiteral("fail")))
                   ? orange
                   : theme.textPrimary;
    }
    if (hasConflict() || model_.dockerContextEnvironmentConflict()) {
        return orange;
    }
    return theme.textSecondary;
}

QString SidebarRuntimePanel::footerHelp() const {
    QStringList lines;
    if (model_.serviceMessage()) {
        lines << qs(*model_.serviceMessage());
    }
    lines << qs(model_.socketPath());
    const RuntimeState& state = model_.runtimeState();
    if (const auto progress = ownRestartProgress()) {
        lines << *progress;
    } else if (auto detail = state.detail()) {
        lines << qs(*detail);
    } else if (state.kind() != Kind::running && state.kind() != Kind::degraded &&
               state.kind() != Kind::detached && state.kind() != Kind::foreignBridge &&
               model_.runtimeMessage()) {
        lines << qs(*model_.runtimeMessage());
    }
    if (model_.activeDockerContext()) {
        lines << QStringLiteral("Docker context: ") + qs(*model_.activeDockerContext());
    }
    lines << QStringLiteral("LaunchAgent: ") + qs(model_.launchAgentStatus());
    return lines.join(QLatin1Char('\n'));
}

QString SidebarRuntimePanel::buttonTitle() const {
    switch (model_.runtimeState().kind()) {
    case Kind::degraded:
    case Kind::detached:
    case Kind::foreignBridge:
        return QStringLiteral("Restart");
    case Kind::offline:
        // A start does nothing while our helper runs on with its engine gone: only a restart
        // brings the runtime back.
        if (model_.runtimeProcess() && model_.runtimeProcess()->isRunning()) {
            return QStringLiteral("Restart");
        }
        return QStringLiteral("Start");
    case Kind::unknown:
    case Kind::starting:
        return QStringLiteral("Start");
    case Kind::running:
        return {};
    }
    return {};
}

bool SidebarRuntimePanel::isButtonEnabled() const {
    return model_.runtimeState().kind() != Kind::starting && !model_.isRestarting();
}

QColor SidebarRuntimePanel::indicatorColor() const {
    if (ownRestartProgress()) {
        return {};
    }
    switch (model_.runtimeState().kind()) {
    case Kind::degraded:
    case Kind::detached:
    case Kind::foreignBridge:
        return yellow;
    case Kind::offline:
        return orange;
    case Kind::unknown:
        return TextStyle::foreground(this, TextStyle::Level::secondary);
    case Kind::starting:
        return {};
    case Kind::running:
        return green;
    }
    return {};
}

void SidebarRuntimePanel::refresh() {
    const QColor dotColour = indicatorColor();
    static_cast<StateDot*>(dot_)->setColour(dotColour);
    dot_->setVisible(dotColour.isValid());
    spinner_->setVisible(!dotColour.isValid());
    label_->setText(footerLabel());
    label_->setColor(footerColor());
    const QString title = buttonTitle();
    button_->setText(title);
    button_->setVisible(!title.isEmpty());
    if (buttonRow_->isVisibleTo(this) != !title.isEmpty()) {
        buttonRow_->setVisible(!title.isEmpty());
        updateGeometry();
    }
    button_->setEnabled(isButtonEnabled());
    update();
}

bool SidebarRuntimePanel::event(QEvent* event) {
    // The tooltip is worked out when it is asked for: the login agent's status is read anew.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (label_->geometry().contains(label_->parentWidget()->mapFrom(this, help->pos()))) {
            QToolTip::showText(help->globalPos(), footerHelp(), this);
            return true;
        }
    }
    return QWidget::event(event);
}

void SidebarRuntimePanel::buttonPressed() {
    if (buttonTitle() == QLatin1String("Restart")) {
        model_.restartRuntime();
    } else {
        model_.startRuntime();
    }
}

void SidebarRuntimePanel::rebuildMenu() {
    menu_->clear();
    const bool restarting = model_.isRestarting();
    const bool starting = model_.runtimeState().kind() == Kind::starting;
    RuntimeViewModel* model = &model_;
    menu_->addAction(QStringLiteral("Refresh Now"), this, [model] { model->refresh(); });
    menu_->addAction(QStringLiteral("Restart Runtime"), this, [model] { model->restartRuntime(); })
        ->setEnabled(!restarting && !starting);
    menu_->addAction(QStringLiteral("Stop Runtime"), this, [model] { model->stopRuntime(); })
        ->setEnabled(!restarting);
    menu_->addSeparator();
    QAction* context = menu_->addAction(QStringLiteral("Use as Docker Context"));
    context->setCheckable(true);
    context->setChecked(model_.dockerContextTakeoverPreference().isEnabled());
    connect(context, &QAction::toggled, this,
            [model](bool on) { model->setTakesOverDockerContext(on); });
    if (hasConflict() && !model_.dockerContextEnvironmentConflict()) {
        menu_->addAction(QStringLiteral("Use Tidewell Context"), this,
                         [model] { model->useDockerContext(); });
    }
    menu_->addAction(QStringLiteral("Reveal Runtime Log"), this, [this, model] {
        if (const auto path = model->revealRuntimeLog()) {
            showLogLocation(qs(*path));
        }
    });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Enable at Login"), this,
                     [model] { model->registerRuntime(); });
    menu_->addAction(QStringLiteral("Disable at Login"), this,
                     [model] { model->unregisterRuntime(); });
}

void SidebarRuntimePanel::showLogLocation(const QString& path) {
    // Nothing on this desktop shows files: say where the log is, in a text that can be copied.
    auto* notice = new QMessageBox(QMessageBox::Information, QStringLiteral("Runtime Log"),
                                   QString(), QMessageBox::Ok, this);
    notice->setObjectName(QStringLiteral("runtimeLogNotice"));
    notice->setTextFormat(Qt::PlainText);
    notice->setText(QStringLiteral("No file browser could show the runtime log. It is here:\n") +
                    path);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowModality(Qt::WindowModal);
    notice->open();
}

void SidebarRuntimePanel::paintEvent(QPaintEvent*) {
    const AppTheme theme = AppTheme::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), theme.sidebarBackground);
    painter.fillRect(QRectF(0, 0, width(), 0.5 + 0.5), theme.hairline);
}

} // namespace tidewell
