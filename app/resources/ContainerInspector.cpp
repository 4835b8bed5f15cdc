#include "ContainerInspector.h"

#include "DestructiveConfirmation.h"
#include "EmptyInspector.h"
#include "InspectorAction.h"
#include "InspectorStatBlock.h"
#include "ResourceUsage.h"
#include "app/platform/Workspace.h"
#include "app/shell/AppTheme.h"
#include "app/shell/BusyIndicator.h"
#include "app/shell/CardBackground.h"
#include "app/shell/DisplayText.h"
#include "app/shell/ElidedLabel.h"
#include "app/shell/NamedColors.h"
#include "app/shell/TextStyle.h"
#include "app/state/RuntimeViewModel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace tidewell {
namespace {

using Tab = ContainerInspector::Tab;

// Every line reads left to right like the window around it, whatever script it starts with: a
// line that starts in Arabic or Hebrew would otherwise sit at the right edge.
void keepLinesLeftToRight(QPlainTextEdit* text) {
    QTextOption option = text->document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    text->document()->setDefaultTextOption(option);
}

constexpr std::array<Tab, 3> allTabs = {Tab::stats, Tab::logs, Tab::ports};

// A vertical scroll view on the window background whose content takes the view's width.
QScrollArea* scrollView(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

std::vector<InspectorStat> statsOf(const DockerContainerSummary& c,
                                   const std::vector<DockerNetworkSummary>& listed) {
    const auto names = ResourceUsage::networkNamesOf(c, listed);
    QStringList networks;
    for (const auto& name : names) {
        networks.append(qs(name));
    }
    return {
        {QStringLiteral("Status"),
         c.status  ? qs(*c.status)
         : c.state ? qs(*c.state)
                   : dash,
         false},
        {QStringLiteral("Container ID"), qs(c.id.substr(0, 12)), true},
        {QStringLiteral("Image"), c.image ? qs(*c.image) : dash, true},
        {QStringLiteral("Command"), c.command ? qs(*c.command) : dash, true},
        {QStringLiteral("Stack"), c.composeProject() ? qs(*c.composeProject()) : dash, false},
        {QStringLiteral("Network"), networks.isEmpty() ? dash : networks.join(", "), false},
    };
}

bool sameStats(const std::vector<InspectorStat>& a, const std::vector<InspectorStat>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.key == y.key && x.value == y.value && x.mono == y.mono;
    });
}

// One tab of the bar: its label on the search fill when selected, clear otherwise.
class TabButton : public QAbstractButton {
public:
    TabButton(Tab tab, QWidget* parent) : QAbstractButton(parent), tab_(tab) {
        setFont(TextStyle::system(12));
        setFixedHeight(21);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(ContainerInspector::tabTitle(tab));
        AppTheme::bind(this, [this](const AppTheme&) { update(); });
    }
    Tab tab() const { return tab_; }
    // Not a checkable button: pressing the shown tab again must leave it shown.
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) {
        selected_ = selected;
        update();
    }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(ContainerInspector::tabTitle(tab_)) + 16, 21};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme theme = AppTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (selected_) {
            painter.fillPath(TextStyle::continuousRoundedRect(QRectF(rect()), 5), theme.searchFill);
        }
        painter.setPen(selected_ ? theme.textPrimary : theme.textSecondary);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine,
                         ContainerInspector::tabTitle(tab_));
    }

private:
    Tab tab_;
    bool selected_ = false;
};

// The 7-point dot before a port: green when published, tertiary otherwise.
class PortDot : public QWidget {
public:
    PortDot(bool published, QWidget* parent) : QWidget(parent), published_(published) {
        setFixedSize(7, 7);
        AppTheme::bind(this, [this](const AppTheme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(published_ ? NamedColors::green() : AppTheme::of(this).textTertiary);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    bool published_;
};

// "Open": a plain text button in the accent colour.
class LinkButton : public QAbstractButton {
public:
    LinkButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        setAccessibleName(title);
        setFont(TextStyle::system(11));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        AppTheme::bind(this, [this](const AppTheme&) { update(); });
    }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 4, fontMetrics().height() + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (isDown()) {
            painter.setOpacity(0.7);
        }
        painter.setPen(AppTheme::of(this).accent);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

// A published range may hold thousands of ports; a card each would hold the window while they
// are made. The tab shows this many and says how many more there are.
constexpr std::size_t portRowLimit = 100;

// The ports tab: the heading, then one card per port, or "No published ports".
QWidget* portsList(const std::vector<DockerPort>& ports, Workspace& workspace) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(6);
    auto* heading = TextStyle::plainLabel(
        QStringLiteral("Ports"), TextStyle::system(11, TextStyle::Weight::semibold), content);
    heading->setObjectName("portsHeading");
    layout->addWidget(heading);
    std::vector<QLabel*> primary;
    std::vector<QLabel*> secondary;
    std::vector<CardBackground*> cards;
    if (ports.empty()) {
        auto* none = TextStyle::plainLabel(QStringLiteral("No published ports"),
                                           TextStyle::system(12), content);
        none->setContentsMargins(0, 8, 0, 8);
        layout->addWidget(none);
        secondary.push_back(none);
    } else {
        const std::size_t shown = std::min(ports.size(), portRowLimit);
        for (std::size_t index = 0; index < shown; ++index) {
            const DockerPort& port = ports[index];
            const bool published = port.publicPort.has_value();
            auto* card = new CardBackground(QColor(), 6, content);
            card->setObjectName("portRow");
            auto* row = new QHBoxLayout(card);
            row->setContentsMargins(11, 9, 11, 9);
            row->setSpacing(10);
            row->addWidget(new PortDot(published, card), 0, Qt::AlignVCenter);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* summary =
                TextStyle::plainLabel(qs(port.summary()), TextStyle::monospaced(12), card);
            summary->setObjectName("portSummary");
            summary->setWordWrap(true);
            auto* caption = TextStyle::plainLabel(published ? QStringLiteral("published")
                                                            : QStringLiteral("container only"),
                                                  TextStyle::system(11), card);
            texts->addWidget(summary);
            texts->addWidget(caption);
            row->addLayout(texts, 1);
            row->addSpacing(8);
            if (published) {
                auto* open = new LinkButton(QStringLiteral("Open"), card);
                const std::int64_t number = *port.publicPort;
                QObject::connect(open, &QAbstractButton::clicked, open, [&workspace, number] {
                    if (const auto url = ContainerInspector::openAddress(number)) {
                        workspace.openUrl(*url);
                    }
                });
                row->addWidget(open, 0, Qt::AlignVCenter);
            }
            layout->addWidget(card);
            primary.push_back(summary);
            secondary.push_back(caption);
            cards.push_back(card);
        }
        if (ports.size() > shown) {
            auto* more = TextStyle::plainLabel(QString::number(ports.size() - shown) +
                                                   QStringLiteral(" more ports not shown"),
                                               TextStyle::system(12), content);
            more->setObjectName("morePorts");
            more->setContentsMargins(0, 8, 0, 8);
            layout->addWidget(more);
            secondary.push_back(more);
        }
    }
    layout->addStretch(1);
    AppTheme::bind(content, [=](const AppTheme& theme) {
        TextStyle::setTextColour(heading, theme.textTertiary);
        for (QLabel* label : primary) {
            TextStyle::setTextColour(label, theme.textPrimary);
        }
        for (QLabel* label : secondary) {
            TextStyle::setTextColour(label, theme.textSecondary);
        }
        for (CardBackground* card : cards) {
            card->setFill(theme.sidebarBackground);
            card->setBorder(theme.hairline, 0.5);
        }
    });
    return scrollView(content);
}

} // namespace

// The logs tab: loads the container's last lines each time it is made (that is, each time the
// tab is shown or another container is selected) and shows them from the top.
class InspectorLogsView : public QWidget {
public:
    InspectorLogsView(const DockerContainerSummary& container, RuntimeViewModel& model,
                      QWidget* parent = nullptr)
        : QWidget(parent) {
        setObjectName("logsView");
        stack_ = new QStackedLayout(this);
        auto* loading = new QWidget(this);
        auto* loadingLayout = new QVBoxLayout(loading);
        indicator_ = new BusyIndicator(loading);
        loadingLayout->addWidget(indicator_, 0, Qt::AlignCenter);

        auto* shown = new QWidget(this);
        auto* shownLayout = new QVBoxLayout(shown);
        shownLayout->setContentsMargins(16, 16, 16, 16);
        card_ = new CardBackground(QColor::fromRgbF(0, 0, 0, 0.35), 6, shown);
        auto* cardLayout = new QVBoxLayout(card_);
        cardLayout->setContentsMargins(0, 0, 0, 0);
        text_ = new QPlainTextEdit(card_);
        text_->setObjectName("logText");
        text_->setReadOnly(true);
        text_->setFrameShape(QFrame::NoFrame);
        text_->setFont(TextStyle::monospaced(11));
        text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text_->document()->setDocumentMargin(10);
        keepLinesLeftToRight(text_);
        text_->viewport()->setAutoFillBackground(false);
        text_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
        cardLayout->addWidget(text_);
        shownLayout->addWidget(card_);
        stack_->addWidget(loading);
        stack_->addWidget(shown);
        AppTheme::bind(this, [this](const AppTheme& theme) {
            TextStyle::setTextColour(text_, theme.textPrimary);
            TextStyle::setTextColour(indicator_, theme.textSecondary);
        });
        load(this, &model, container);
    }

    bool isLoading() const { return loading_; }
    QString text() const { return text_->toPlainText(); }

private:
    // Not cancelled when the view goes away: the answer is then dropped.
    static QCoro::Task<> load(InspectorLogsView* view, RuntimeViewModel* model,
                              DockerContainerSummary container) {
        QPointer<InspectorLogsView> self(view);
        view->loading_ = true;
        view->stack_->setCurrentIndex(0);
        std::string text = co_await model->inlineLogs(std::move(container));
        if (!self) {
            co_return;
        }
        view->text_->setPlainText(qs(text));
        view->text_->moveCursor(QTextCursor::Start);
        view->loading_ = false;
        view->stack_->setCurrentIndex(1);
    }

    QStackedLayout* stack_;
    BusyIndicator* indicator_;
    CardBackground* card_;
    QPlainTextEdit* text_;
    bool loading_ = true;
};

namespace {

// The populated inspector of one container: header, tab bar, and the shown tab's content.
class PopulatedInspector : public QWidget {
public:
    PopulatedInspector(const DockerContainerSummary& container, RuntimeViewModel& model,
                       Workspace& workspace, ContainerInspector* host)
        : QWidget(host), container_(container), model_(model), workspace_(workspace), host_(host) {
        setObjectName("populatedInspector");
        // The header.
        title_ = new ElidedLabel(QString(), Qt::ElideRight, this);
        title_->setObjectName("inspectorTitle");
        title_->setFont(TextStyle::system(17, TextStyle::Weight::semibold));
        pillCard_ = new CardBackground(QColor(), 5, this);
        pill_ = TextStyle::plainLabel(QString(), TextStyle::system(11, TextStyle::Weight::medium),
                                      pillCard_);
        pill_->setObjectName("inspectorPill");
        auto* pillLayout = new QHBoxLayout(pillCard_);
        pillLayout->setContentsMargins(8, 2, 8, 2);
        pillLayout->addWidget(pill_);
        pillCard_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(9);
        // The pill follows the title; a long title gives way and is cut at its end.
        titleRow->addWidget(title_, 0, Qt::AlignVCenter);
        titleRow->addWidget(pillCard_, 0, Qt::AlignVCenter);
        titleRow->addStretch(1);
        name_ = new ElidedLabel(QString(), Qt::ElideRight, this);
        name_->setObjectName("inspectorName");
        name_->setFont(TextStyle::monospaced(11));

        actionRow_ = new QHBoxLayout;
        actionRow_->setContentsMargins(0, 0, 0, 0);
        actionRow_->setSpacing(6);
        restart_ = new InspectorAction(
            QStringLiteral("Restart"), false, false, [this] { (void)model_.restart(container_); },
            this);
        delete_ = new InspectorAction(
            QStringLiteral("Delete"), false, true, [this] { askToDelete(); }, this);
        actionRow_->addWidget(restart_);
        actionRow_->addWidget(delete_);
        actionRow_->addStretch(1);

        auto* header = new QVBoxLayout;
        header->setContentsMargins(16, 15, 16, 0);
        header->setSpacing(0);
        header->addLayout(titleRow);
        header->addSpacing(5);
        header->addWidget(name_);
        header->addSpacing(12);
        header->addLayout(actionRow_);

        // The tab bar.
        tabBar_ = new CardBackground(QColor(), 6, this);
        auto* tabLayout = new QHBoxLayout(tabBar_);
        tabLayout->setContentsMargins(2, 2, 2, 2);
        tabLayout->setSpacing(2);
        for (Tab tab : allTabs) {
            auto* button = new TabButton(tab, tabBar_);
            connect(button, &QAbstractButton::clicked, this, [this, tab] { host_->setTab(tab); });
            tabLayout->addWidget(button, 1);
            tabs_.push_back(button);
        }
        auto* tabHolder = new QHBoxLayout;
        tabHolder->setContentsMargins(16, 13, 16, 4);
        tabHolder->addWidget(tabBar_);

        content_ = new QVBoxLayout;
        content_->setContentsMargins(0, 0, 0, 0);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addLayout(header);
        layout->addLayout(tabHolder);
        layout->addLayout(content_, 1);

        connect(&model_, &RuntimeViewModel::busyContainerIDsChanged, this,
                &PopulatedInspector::refreshEnabling);
        connect(&model_, &RuntimeViewModel::runtimeStateChanged, this,
                &PopulatedInspector::refreshEnabling);
        // The network list names the engine's default network, which a container may know by
        // another name.
        connect(&model_, &RuntimeViewModel::networksChanged, this, [this] {
            if (tab_ == Tab::stats &&
                !sameStats(shownStats_, statsOf(container_, model_.networks()))) {
                showTab(Tab::stats);
            }
        });
        AppTheme::bind(this, [this](const AppTheme&) { refreshColours(); });
        refreshHeader();
        showTab(host_->tab());
    }

    void setContainer(const DockerContainerSummary& container) {
        if (container == container_) {
            return;
        }
        const DockerContainerSummary previous = std::move(container_);
        container_ = container;
        refreshHeader();
        // The log keeps its text; the other tabs redraw from the new record when it differs.
        if (previous.ports != container_.ports) {
            inspectedPorts_.reset();
        }
        if (tab_ == Tab::stats && !sameStats(shownStats_, statsOf(container_, model_.networks()))) {
            showTab(Tab::stats);
        } else if (tab_ == Tab::ports && previous.ports != container_.ports) {
            showTab(Tab::ports);
        }
    }

    // `readPorts`: whether a ports tab made here asks the engine for every port of the container.
    void showTab(Tab tab, bool readPorts = true) {
        tab_ = tab;
        for (TabButton* button : tabs_) {
            button->setSelected(button->tab() == tab);
        }
        if (shown_ != nullptr) {
            content_->removeWidget(shown_);
            delete shown_;
        }
        switch (tab) {
        case Tab::stats:
            shownStats_ = statsOf(container_, model_.networks());
            shown_ = new InspectorStatBlock(shownStats_, this);
            break;
        case Tab::logs:
            shown_ = new InspectorLogsView(container_, model_, this);
            break;
        case Tab::ports:
            shownPorts_ = inspectedPorts_ ? *inspectedPorts_
                                          : container_.ports.value_or(std::vector<DockerPort>{});
            shown_ = portsList(shownPorts_, workspace_);
            shown_->setParent(this);
            if (readPorts) {
                loadPorts(this);
            }
            break;
        }
        shown_->setObjectName(shown_->objectName().isEmpty() ? QStringLiteral("tabContent")
                                                             : shown_->objectName());
        content_->addWidget(shown_, 1);
        shown_->show();
    }

private:
    // The listing names a published range by its first port alone; the container's inspection
    // has every port, so the tab shows the record's ports at once and all of them once read. Not
    // cancelled when the view goes away: the answer is then dropped, as is one for a record
    // whose ports have changed since (that record reads its own).
    static QCoro::Task<> loadPorts(PopulatedInspector* view) {
        QPointer<PopulatedInspector> self(view);
        const DockerContainerSummary record = view->container_;
        std::vector<DockerPort> ports = co_await view->model_.containerPorts(record);
        if (!self || self->container_.ports != record.ports) {
            co_return;
        }
        self->inspectedPorts_ = ports;
        if (self->tab_ == Tab::ports && ports != self->shownPorts_) {
            self->showTab(Tab::ports, false);
        }
    }

    void refreshHeader() {
        const auto service = container_.composeService();
        title_->setText(qs(service.value_or(container_.name())));
        name_->setText(qs(container_.name()));
        pill_->setText(ContainerInspector::pillTitle(container_));
        const bool running = container_.isRunning();
        const QString toggleTitle = running ? QStringLiteral("Stop") : QStringLiteral("Start");
        if (toggle_ == nullptr || toggle_->title() != toggleTitle) {
            delete toggle_;
            toggle_ = new InspectorAction(
                toggleTitle, !running, false, [this] { (void)model_.toggle(container_); }, this);
            actionRow_->insertWidget(0, toggle_);
        }
        refreshColours();
        refreshEnabling();
    }

    void refreshEnabling() {
        const bool enabled = !model_.busyContainerIDs().contains(container_.id) &&
                             model_.runtimeState().allowsMutations();
        for (QWidget* action : {static_cast<QWidget*>(toggle_), static_cast<QWidget*>(restart_),
                                static_cast<QWidget*>(delete_)}) {
            action->setEnabled(enabled);
        }
    }

    void refreshColours() {
        const AppTheme theme = AppTheme::of(this);
        title_->setColor(theme.textPrimary);
        name_->setColor(theme.textSecondary);
        const QString pill = pill_->text();
        TextStyle::setTextColour(pill_, ContainerInspector::pillForeground(pill, theme));
        pillCard_->setFill(ContainerInspector::pillBackground(pill, theme));
        tabBar_->setFill(theme.sidebarBackground);
        tabBar_->setBorder(theme.hairline, 0.5);
    }

    void askToDelete() {
        if (confirmation_ && confirmation_->isPresented()) {
            return;
        }
        if (confirmation_) {
            confirmation_->deleteLater();
        }
        confirmation_ = confirmDestructive(
            this, QStringLiteral("Delete container ") + qs(container_.name()) + QStringLiteral("?"),
            QStringLiteral("Delete Container"),
            QStringLiteral("A running container is stopped first. Its writable layer is deleted; "
                           "named volumes are kept."),
            [this] { (void)model_.remove(container_); });
        confirmation_->setPresented(true);
    }

    DockerContainerSummary container_;
    RuntimeViewModel& model_;
    Workspace& workspace_;
    ContainerInspector* host_;
    Tab tab_ = Tab::stats;
    ElidedLabel* title_;
    CardBackground* pillCard_;
    QLabel* pill_;
    ElidedLabel* name_;
    QHBoxLayout* actionRow_;
    InspectorAction* toggle_ = nullptr;
    InspectorAction* restart_;
    InspectorAction* delete_;
    CardBackground* tabBar_;
    std::vector<TabButton*> tabs_;
    QVBoxLayout* content_;
    QWidget* shown_ = nullptr;
    std::vector<InspectorStat> shownStats_;
    // Every port of the current record once its inspection was read; the ports last shown.
    std::optional<std::vector<DockerPort>> inspectedPorts_;
    std::vector<DockerPort> shownPorts_;
    QPointer<DestructiveConfirmation> confirmation_;
};

} // namespace

QString ContainerInspector::tabTitle(Tab tab) {
    switch (tab) {
    case Tab::logs:
        return QStringLiteral("Logs");
    case Tab::ports:
        return QStringLiteral("Ports");
    case Tab::stats:
        break;
    }
    return QStringLiteral("Stats");
}

std::optional<ContainerInspector::Tab> ContainerInspector::tabFromTitle(const QString& title) {
    for (Tab tab : allTabs) {
        if (tabTitle(tab) == title) {
            return tab;
        }
    }
    return std::nullopt;
}

QString ContainerInspector::pillTitle(const DockerContainerSummary& container) {
    const QString status = qs(container.status.value_or("")).toLower();
    if (status.contains(QStringLiteral("unhealthy"))) {
        return QStringLiteral("unhealthy");
    }
    if (status.contains(QStringLiteral("healthy"))) {
        return QStringLiteral("healthy");
    }
    return container.isRunning() ? QStringLiteral("running") : QStringLiteral("stopped");
}

QColor ContainerInspector::pillForeground(const QString& pill, const AppTheme& theme) {
    if (pill == QLatin1String("healthy") || pill == QLatin1String("running")) {
        // The pale green reads on the dark window; on the light one it all but vanishes into
        // its own pale fill, so the light palette takes a deep green of the same hue.
        return theme.windowBackground.lightnessF() < 0.5 ? QColor(134, 239, 172)
                                                         : QColor(22, 101, 52);
    }
    if (pill == QLatin1String("unhealthy")) {
        return theme.destructive;
    }
    return theme.textSecondary;
}

QColor ContainerInspector::pillBackground(const QString& pill, const AppTheme& theme) {
    if (pill == QLatin1String("healthy") || pill == QLatin1String("running")) {
        return TextStyle::withOpacity(NamedColors::green(), 0.18);
    }
    if (pill == QLatin1String("unhealthy")) {
        return TextStyle::withOpacity(theme.destructive, 0.16);
    }
    return QColor::fromRgbF(1, 1, 1, 0.08);
}

std::optional<QUrl> ContainerInspector::openAddress(std::int64_t publicPort) {
    if (publicPort < 0 || publicPort > 65535) {
        return std::nullopt;
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(static_cast<int>(publicPort));
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

ContainerInspector::ContainerInspector(RuntimeViewModel& model, Workspace& workspace,
                                       QWidget* parent)
    : QWidget(parent), model_(model), workspace_(workspace) {
    stack_ = new QStackedLayout(this);
    empty_ = new EmptyInspector(this);
    stack_->addWidget(empty_);
    setAutoFillBackground(false);
    AppTheme::bind(this, [this](const AppTheme&) { update(); });
}

void ContainerInspector::setContainer(const std::optional<DockerContainerSummary>& container) {
    const bool sameContainer = container && container_ && container->id == container_->id;
    container_ = container;
    if (sameContainer && populated_) {
        static_cast<PopulatedInspector*>(populated_.data())->setContainer(*container);
        return;
    }
    if (populated_) {
        stack_->removeWidget(populated_);
        delete populated_;
    }
    if (!container) {
        stack_->setCurrentWidget(empty_);
        return;
    }
    auto* populated = new PopulatedInspector(*container, model_, workspace_, this);
    populated_ = populated;
    stack_->addWidget(populated);
    stack_->setCurrentWidget(populated);
}

void ContainerInspector::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::of(this).windowBackground);
}

void ContainerInspector::setTab(Tab tab) {
    if (tab == tab_) {
        return;
    }
    tab_ = tab;
    if (populated_) {
        static_cast<PopulatedInspector*>(populated_.data())->showTab(tab);
    }
    emit tabChanged(tab);
}

} // namespace tidewell
