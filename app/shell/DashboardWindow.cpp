#include "DashboardWindow.h"

#include "AfterFirstFrame.h"
#include "AppTheme.h"
#include "AppThemeInjector.h"
#include "ContainerLogsSheet.h"
#include "DashboardSidebar.h"
#include "LucideBundle.h"
#include "LucideIcon.h"
#include "SidebarRuntimePanel.h"
#include "TextStyle.h"
#include "app/state/RuntimeViewModel.h"
#include "core/compose/ComposeProjectDiscovery.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <utility>

namespace tidewell {

using TextStyle::Weight;

namespace {

// Reads the stack registry and refreshes every stack.
QCoro::Task<> loadAndRefreshStacks(RuntimeViewModel& model) {
    model.loadStacks();
    co_await model.refreshStacks();
}

// The column's background, painted by hand so it follows the theme.
class Fill : public QWidget {
public:
    Fill(QColor AppTheme::*role, QWidget* parent) : QWidget(parent), role_(role) {
        // Every pixel is painted here, so Qt need not fill what lies beneath first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        AppTheme::bind(this, [this](const AppTheme&) { update(); });
    }
    bool hairlineBelow = false;

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme theme = AppTheme::of(this);
        QPainter painter(this);
        painter.fillRect(rect(), opaque(theme.*role_));
        if (hairlineBelow) {
            painter.fillRect(QRectF(0, height() - 1, width(), 1), theme.hairline);
        }
    }

private:
    // A translucent role (the divider's hairline) is composed here over the window's background,
    // which is what lies beneath it: blending a strip as tall as the window would send each of its
    // rows through Qt's painting threads, starting them for one line of pixels.
    QColor opaque(QColor colour) const {
        if (colour.alpha() == 255) {
            return colour;
        }
        return TextStyle::over(colour, palette().color(QPalette::Window));
    }

    QColor AppTheme::*role_;
};

} // namespace

DashboardWindow::DashboardWindow(RuntimeViewModel& model, UserDefaults& defaults,
                                 DashboardScreens screens, QWidget* parent)
    : QWidget(parent), model_(model), screens_(std::move(screens)) {
    setWindowTitle(QStringLiteral("Tidewell"));
    setObjectName(QStringLiteral("dashboard"));
    setMinimumSize(1040, 680);
    resize(1180, 760);
    // The program's bundle stays where it was launched from for the life of the window, as the
    // main bundle does; the icons inside find their files through it instead of resolving the
    // running program at every draw. Written before the children exist, so nothing re-applies.
    LucideBundle::write(this, std::make_shared<const LucideBundle>(AppBundle::ofRunningProgram()));

    // Left column: the rows above, the runtime panel pinned below them.
    auto* sidebarColumn = new Fill(&AppTheme::sidebarBackground, this);
    sidebarColumn->setMinimumWidth(196);
    sidebarColumn->setMaximumWidth(248);
    sidebarColumn->setFixedWidth(210);
    sidebar_ = new DashboardSidebar(model_, defaults, sidebarColumn);
    panel_ = new SidebarRuntimePanel(model_, sidebarColumn);
    auto* sidebarLayout = new QVBoxLayout(sidebarColumn);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    sidebarLayout->setSpacing(0);
    sidebarLayout->addWidget(sidebar_, 1);
    sidebarLayout->addWidget(panel_, 0);

    auto* divider = new Fill(&AppTheme::hairline, this);
    divider->setFixedWidth(1);

    // Right column: header, then the screen.
    auto* detail = new Fill(&AppTheme::windowBackground, this);
    header_ = makeHeader();
    header_->setParent(detail);
    screenHost_ = new QWidget(detail);
    screenLayout_ = new QVBoxLayout(screenHost_);
    screenLayout_->setContentsMargins(0, 0, 0, 0);
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    detailLayout->addWidget(header_);
    detailLayout->addWidget(screenHost_, 1);

    auto* split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    split->addWidget(sidebarColumn);
    split->addWidget(divider);
    split->addWidget(detail, 1);

    connect(sidebar_, &DashboardSidebar::selectionChanged, this, &DashboardWindow::setSelection);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (screen_.setSearchText) {
            screen_.setSearchText(text);
        }
    });
    for (auto signal :
         {&RuntimeViewModel::containersChanged, &RuntimeViewModel::imagesChanged,
          &RuntimeViewModel::volumesChanged, &RuntimeViewModel::networksChanged,
          &RuntimeViewModel::stacksChanged, &RuntimeViewModel::discoveredProjectsChanged,
          &RuntimeViewModel::runtimeStateChanged, &RuntimeViewModel::unreadListsChanged,
          &RuntimeViewModel::containersErrorMessageChanged,
          &RuntimeViewModel::imagesErrorMessageChanged,
          &RuntimeViewModel::volumesErrorMessageChanged,
          &RuntimeViewModel::networksErrorMessageChanged}) {
        connect(&model_, signal, this, &DashboardWindow::refreshHeader);
    }
    for (auto signal :
         {&RuntimeViewModel::runtimeStateChanged, &RuntimeViewModel::busyResourceChanged,
          &RuntimeViewModel::isLoadingChanged, &RuntimeViewModel::isStartingChanged}) {
        connect(&model_, signal, this, &DashboardWindow::refreshEnabling);
    }
    connect(&model_, &RuntimeViewModel::logsChanged, this, &DashboardWindow::refreshLogsSheet);
    connect(&model_, &RuntimeViewModel::logsContainerNameChanged, this,
            &DashboardWindow::refreshLogsSheet);

    AppThemeInjector::apply(this);
    AppTheme::bind(this, [this](const AppTheme&) { applyTheme(); });
    sidebar_->setSelection(selection_);
    showScreen();
    refreshHeader();
    refreshEnabling();

    // The first appearance's loading starts once the first frame is on screen: the window shows
    // sooner, and the lists fill in a moment later as they would have anyway.
    AfterFirstFrame::run(*this, [this] {
        firstFrameShown_ = true;
        if (std::exchange(appearanceAwaitsFirstFrame_, false)) {
            appear(generation_);
        }
    });
}

DashboardWindow::~DashboardWindow() = default;

QWidget* DashboardWindow::makeHeader() {
    auto* header = new Fill(&AppTheme::headerBackground, this);
    header->hairlineBelow = true;
    header->setFixedHeight(58);

    title_ = new QLabel(header);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(TextStyle::system(15, Weight::semibold));
    subtitle_ = new QLabel(header);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setFont(TextStyle::system(11));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addStretch(1);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    titles->addStretch(1);

    search_ = new QLineEdit(header);
    search_->setPlaceholderText(QStringLiteral("Search"));
    // The clear button's icon comes from a look through the icon themes that costs the first frame
    // more than the rest of the header; nobody can have typed before that frame.
    AfterFirstFrame::run(*this, [search = search_] { search->setClearButtonEnabled(true); });
    search_->setFixedWidth(220);
    search_->setFixedHeight(28);
    search_->setAccessibleName(QStringLiteral("Search"));

    runImage_ = new QPushButton(QStringLiteral("Run image"), header);
    runImage_->setFixedHeight(28);
    runImage_->setCursor(Qt::PointingHandCursor);
    connect(runImage_, &QPushButton::clicked, this, &DashboardWindow::runImage);

    auto* moreMenu = new QMenu(this);
    reclaim_ = moreMenu->addAction(QStringLiteral("Reclaim Space"));
    connect(reclaim_, &QAction::triggered, this, &DashboardWindow::confirmReclaimSpace);
    refresh_ = moreMenu->addAction(QStringLiteral("Refresh"));
    connect(refresh_, &QAction::triggered, this, [model = &model_] { model->refresh(); });
    more_ = new QToolButton(header);
    more_->setToolTip(QStringLiteral("More"));
    more_->setAccessibleName(QStringLiteral("More"));
    more_->setMenu(moreMenu);
    more_->setPopupMode(QToolButton::InstantPopup);
    // The open menu holds the pointer, so the button never hears it leave and would keep the
    // hover fill, which reads as pressed, after the menu closes.
    connect(moreMenu, &QMenu::aboutToHide, more_, [button = more_] {
        button->setDown(false);
        button->setAttribute(Qt::WA_UnderMouse,
                             button->rect().contains(button->mapFromGlobal(QCursor::pos())));
        button->update();
    });
    more_->setFixedSize(34, 28);
    more_->setCursor(Qt::PointingHandCursor);
    auto* ellipsis = new LucideIcon(Lucide::ellipsis, more_);
    ellipsis->setGeometry(10, 7, 14, 14);
    ellipsis->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(20, 0, 16, 1);
    layout->setSpacing(10);
    layout->addLayout(titles);
    layout->addStretch(1);
    layout->addWidget(search_, 0, Qt::AlignVCenter);
    layout->addWidget(runImage_, 0, Qt::AlignVCenter);
    layout->addWidget(more_, 0, Qt::AlignVCenter);
    return header;
}

void DashboardWindow::applyTheme() {
    const AppTheme theme = AppTheme::of(this);
    const bool dark = theme == AppTheme::dark();
    QPalette palette = this->palette();
    const QColor text = dark ? QColor(0xf2, 0xf2, 0xf7) : QColor(0x1c, 0x1c, 0x1e);
    palette.setColor(QPalette::Window, theme.windowBackground);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Base, theme.searchFill);
    palette.setColor(QPalette::Button, theme.sidebarBackground);
    palette.setColor(QPalette::PlaceholderText, theme.textTertiary);
    palette.setColor(QPalette::Highlight, theme.accent);
    setPalette(palette);

    QPalette titlePalette = title_->palette();
    titlePalette.setColor(QPalette::WindowText, theme.textPrimary);
    title_->setPalette(titlePalette);
    QPalette subtitlePalette = subtitle_->palette();
    subtitlePalette.setColor(QPalette::WindowText, theme.textSecondary);
    subtitle_->setPalette(subtitlePalette);

    const QString hairline = theme.hairline.name(QColor::HexArgb);
    const QString primary = theme.textPrimary.name(QColor::HexArgb);
    const QString hover = theme.rowHover.name(QColor::HexArgb);
    search_->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 7px; padding: 0 8px; selection-background-color: %4; }")
            .arg(theme.searchFill.name(QColor::HexArgb), primary, hairline, theme.accent.name()));
    const QString button =
        QStringLiteral("QPushButton, QToolButton { background: %1; color: %2;"
                       " border: 1px solid %3; border-radius: 7px; padding: 0 12px; }"
                       "QPushButton:hover, QToolButton:hover { background: %4; }"
                       "QPushButton:disabled { color: %5; }"
                       "QToolButton::menu-indicator { image: none; width: 0; }")
            .arg(dark ? QStringLiteral("#2c2c2e") : QStringLiteral("#ffffff"), primary, hairline,
                 hover, theme.textTertiary.name(QColor::HexArgb));
    runImage_->setStyleSheet(button);
    more_->setStyleSheet(button);
    if (auto* icon = more_->findChild<LucideIcon*>()) {
        icon->setColor(theme.textPrimary);
    }
}

void DashboardWindow::setSelection(DashboardDestination destination) {
    if (destination == selection_ && screen_.widget != nullptr) {
        return;
    }
    selection_ = destination;
    sidebar_->setSelection(destination);
    showScreen();
    refreshHeader();
}

void DashboardWindow::dropScreen() {
    if (screen_.widget != nullptr) {
        screen_.widget->hide();
        screen_.widget->deleteLater();
        screen_ = {};
    }
}

void DashboardWindow::showScreen() {
    dropScreen();
    const auto& maker = screens_.maker(selection_);
    screen_ = maker ? maker(screenHost_) : DashboardScreens::placeholder(selection_, screenHost_);
    if (screen_.widget == nullptr) {
        screen_ = DashboardScreens::placeholder(selection_, screenHost_);
    }
    screenLayout_->addWidget(screen_.widget);
    screen_.widget->show();
    if (screen_.setSearchText) {
        screen_.setSearchText(search_->text());
    }
}

QString DashboardWindow::title() const {
    return dashboard::navigationTitle(selection_);
}

QString DashboardWindow::subtitle() const {
    using List = RuntimeViewModel::ResourceList;
    // A list not read since the runtime came up says it is on its way; one of a runtime that is
    // down, or that could not be listed, says nothing here (the screen itself says why). The
    // stacks found among the containers are known once those are.
    const std::map<DashboardDestination, std::pair<List, QString>> lists = {
        {DashboardDestination::containers, {List::containers, QStringLiteral("containers")}},
        {DashboardDestination::images, {List::images, QStringLiteral("images")}},
        {DashboardDestination::volumes, {List::volumes, QStringLiteral("volumes")}},
        {DashboardDestination::networks, {List::networks, QStringLiteral("networks")}},
        {DashboardDestination::stacks, {List::containers, QStringLiteral("stacks")}},
    };
    if (const auto found = lists.find(selection_); found != lists.end()) {
        switch (model_.listCount(found->second.first)) {
        case RuntimeViewModel::ListCount::known:
            break;
        case RuntimeViewModel::ListCount::loading:
            return QStringLiteral("Loading ") + found->second.second + QStringLiteral("\u2026");
        case RuntimeViewModel::ListCount::unknown:
            return {};
        }
    }
    switch (selection_) {
    case DashboardDestination::overview:
        return QString::fromStdString(model_.runtimeState().title());
    case DashboardDestination::containers: {
        const auto& containers = model_.containers();
        const auto running = std::count_if(containers.begin(), containers.end(),
                                           [](const auto& c) { return c.isRunning(); });
        return QStringLiteral("%1 of %2 running").arg(running).arg(containers.size());
    }
    case DashboardDestination::images:
        return QStringLiteral("%1 images").arg(model_.images().size());
    case DashboardDestination::volumes:
        return QStringLiteral("%1 volumes").arg(model_.volumes().size());
    case DashboardDestination::networks:
        return QStringLiteral("%1 networks").arg(model_.networks().size());
    case DashboardDestination::stacks:
        return QStringLiteral("%1 stacks")
            .arg(ComposeProjectDiscovery::merge(model_.stacks(), model_.discoveredProjects())
                     .size());
    }
    return {};
}

QString DashboardWindow::searchText() const {
    return search_->text();
}

void DashboardWindow::refreshHeader() {
    title_->setText(title());
    subtitle_->setText(subtitle());
    // Without a line to show, the title takes the header's middle alone.
    subtitle_->setVisible(!subtitle_->text().isEmpty());
}

void DashboardWindow::refreshEnabling() {
    const bool allows = model_.runtimeState().allowsMutations();
    runImage_->setEnabled(allows);
    reclaim_->setEnabled(allows && !model_.busyResource().has_value());
    refresh_->setEnabled(!model_.isLoading() && !model_.isStarting());
}

void DashboardWindow::runImage() {
    if (!model_.runtimeState().allowsMutations()) {
        return;
    }
    setSelection(DashboardDestination::images);
    if (screen_.focusPull) {
        screen_.focusPull();
    }
}

void DashboardWindow::confirmReclaimSpace() {
    if (!reclaim_->isEnabled() || confirmation_) {
        return;
    }
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Reclaim Space"));
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Remove stopped containers and unused images?"));
    box->setInformativeText(
        QStringLiteral("Volumes are not touched. Remove unused volumes from the Volumes screen."));
    QPushButton* reclaim =
        box->addButton(QStringLiteral("Reclaim Space"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(reclaim, &QPushButton::clicked, this, [model = &model_] { model->pruneSystem(); });
    confirmation_ = box;
    box->open();
}

void DashboardWindow::refreshLogsSheet() {
    if (model_.logs() && !logsSheet_) {
        logsSheet_ = new ContainerLogsSheet(model_, this);
        logsSheet_->setAttribute(Qt::WA_DeleteOnClose);
        logsSheet_->open();
    } else if (model_.logs() && logsSheet_) {
        logsSheet_->refresh();
    } else if (!model_.logs() && logsSheet_) {
        logsSheet_->reject();
    }
}

void DashboardWindow::bringForward() {
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

void DashboardWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Coming back from the task bar is not a new appearance.
    if (event->spontaneous()) {
        return;
    }
    if (screen_.widget == nullptr) {
        showScreen();
    }
    ++generation_;
    if (firstFrameShown_) {
        appear(generation_);
    } else {
        appearanceAwaitsFirstFrame_ = true;
    }
}

void DashboardWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) {
        return;
    }
    ++generation_;
    appearanceAwaitsFirstFrame_ = false;
    model_.stopMonitoring();
    startAfresh();
}

void DashboardWindow::startAfresh() {
    // The window's own state lives as long as its content is shown: opened again, it starts on
    // Containers with an empty search and a screen made anew, and nothing of it is kept (or
    // kept up to date) while the window is closed.
    if (confirmation_) {
        confirmation_->reject();
    }
    dropScreen();
    selection_ = DashboardDestination::containers;
    sidebar_->setSelection(selection_);
    search_->clear();
    refreshHeader();
}

QCoro::Task<> DashboardWindow::appear(int generation) {
    QPointer<DashboardWindow> self(this);
    ++appearing_;
    // Each step waits for the one before; once the window has gone away (or appeared again),
    // the rest of this sequence is left to the newer one, so the monitor never outlives it.
    const auto current = [&] { return self && generation_ == generation; };
    co_await model_.refresh();
    if (current()) {
        co_await loadAndRefreshStacks(model_);
    }
    if (current()) {
        co_await model_.adoptDockerContextIfEnabled();
    }
    if (current()) {
        model_.startMonitoring(monitorInterval);
    }
    if (self) {
        --appearing_;
        emit appearanceFinished();
    }
}

} // namespace tidewell
