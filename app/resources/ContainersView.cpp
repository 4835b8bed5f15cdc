#include "ContainersView.h"

#include "ContainerRow.h"
#include "ResourceScreen.h"
#include "ResourceSplitPane.h"
#include "SelectableResourceRow.h"
#include "app/shell/AppTheme.h"
#include "app/shell/DisplayText.h"
#include "app/shell/ElidedLabel.h"
#include "app/shell/EmptyResourceView.h"
#include "app/shell/LucideBundle.h"
#include "app/shell/LucideIcon.h"
#include "app/shell/MessageArea.h"
#include "app/shell/MessageCard.h"
#include "app/shell/NamedColors.h"
#include "app/shell/ResourceSearch.h"
#include "app/shell/TextStyle.h"
#include "app/state/RuntimeViewModel.h"
#include "core/support/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace tidewell {
namespace {

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QString groupName(const ShownGroup& group) {
    return group.project ? qs(*group.project) : QStringLiteral("Not in a stack");
}

// Keys of the list's entries; a project literally named like the group without one still gets
// its own header.
template <typename Group> std::string headerKey(const Group& group) {
    return group.project ? "g:p:" + *group.project : std::string("g:s");
}

std::string rowKey(const std::string& containerID) {
    return "c:" + containerID;
}

} // namespace

// ---- ShownGroup ----

ContainerGroup ShownGroup::value() const {
    ContainerGroup group{.project = project, .containers = {}};
    group.containers.reserve(containers.size());
    for (const auto* container : containers) {
        group.containers.push_back(*container);
    }
    return group;
}

std::vector<ShownGroup> ShownGroup::of(const std::vector<DockerContainerSummary>& containers,
                                       const QString& query) {
    // The grouping rule of ContainerGroup::grouped: a non-empty project label names the group;
    // std::string orders projects by code point; the group without a project comes last.
    std::map<std::string, std::vector<const DockerContainerSummary*>> byProject;
    std::vector<const DockerContainerSummary*> standalone;
    // A blank query keeps everything, so only a real one is matched field by field.
    const bool searching = !text::trimWhitespaceAndNewlines(query.toStdString()).empty();
    for (const DockerContainerSummary& container : containers) {
        if (searching && !ResourceSearch::matches(
                             query, {std::optional<std::string>(container.name()), container.image,
                                     std::optional<std::string>(container.id),
                                     container.composeService(), container.composeProject()})) {
            continue;
        }
        // The label read in place: copying it for every container of every listing adds up.
        const std::string* project = container.label(DockerContainerSummary::composeProjectLabel);
        if (project != nullptr && !project->empty()) {
            byProject[*project].push_back(&container);
        } else {
            standalone.push_back(&container);
        }
    }
    std::vector<ShownGroup> groups;
    groups.reserve(byProject.size() + 1);
    for (auto& [project, members] : byProject) {
        groups.push_back({project, std::move(members)});
    }
    if (!standalone.empty()) {
        groups.push_back({std::nullopt, std::move(standalone)});
    }
    return groups;
}

// ---- GlyphButton ----

GlyphButton::GlyphButton(Lucide icon, QSize iconSize, QSize frame, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), iconSize_(iconSize) {
    setFixedSize(frame);
    setFocusPolicy(Qt::NoFocus);
}

void GlyphButton::setIcon(Lucide icon) {
    if (icon != icon_) {
        icon_ = icon;
        update();
    }
}

void GlyphButton::setColor(const QColor& colour) {
    colour_ = colour;
    update();
}

void GlyphButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QColor colour = colour_;
    if (!isEnabled()) {
        colour.setAlphaF(colour.alphaF() * 0.4);
    }
    const QRectF frame((width() - iconSize_.width()) / 2.0, (height() - iconSize_.height()) / 2.0,
                       iconSize_.width(), iconSize_.height());
    LucideBundle::of(this)->templateImage(icon_).draw(painter, frame, colour);
}

// ---- ContainerGroupHeader ----

ContainerGroupHeader::ContainerGroupHeader(ShownGroup group, RuntimeViewModel& model,
                                           bool isCollapsed, std::function<void()> toggle,
                                           QWidget* parent)
    : QWidget(parent), group_(std::move(group)), model_(model), collapsed_(isCollapsed) {
    setFixedHeight(headerHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    chevron_ = new GlyphButton(Lucide::chevronDown, QSize(8, 8), QSize(15, 15), this);
    connect(chevron_, &QAbstractButton::clicked, this, [toggle = std::move(toggle)] { toggle(); });
    // A project name longer than the list is wide is cut at its end; the count and the stack
    // button keep their places.
    name_ = new ElidedLabel(QString(), Qt::ElideRight, this);
    name_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    name_->setFont(TextStyle::system(12, TextStyle::Weight::semibold));
    count_ = new QLabel(this);
    count_->setTextFormat(Qt::PlainText);
    count_->setFont(TextStyle::system(11));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(6);
    layout->addWidget(chevron_);
    layout->addWidget(name_);
    layout->addWidget(count_);
    layout->addStretch(1);
    layout->addSpacing(8);
    if (group_.project) {
        stack_ = new GlyphButton(Lucide::play, QSize(10, 10), QSize(23, 21), this);
        connect(stack_, &QAbstractButton::clicked, this, [this] {
            // The group as the search left it: only its shown containers are acted on.
            if (runningCount() < 1) {
                (void)model_.start(group_.value());
            } else {
                (void)model_.stop(group_.value());
            }
        });
        layout->addWidget(stack_);
    }
    connect(&model_, &RuntimeViewModel::busyResourceChanged, this,
            &ContainerGroupHeader::refreshEnabling);
    connect(&model_, &RuntimeViewModel::runtimeStateChanged, this,
            &ContainerGroupHeader::refreshEnabling);
    AppTheme::bind(this, [this](const AppTheme& theme) {
        // The tertiary level is too faint for an 8-point glyph on the header's fill.
        chevron_->setColor(theme.textSecondary);
        setTextColour(name_, theme.textPrimary);
        setTextColour(count_, theme.textSecondary);
        if (stack_ != nullptr) {
            stack_->setColor(theme.textSecondary);
        }
        update();
    });
    refresh();
    refreshEnabling();
}

void ContainerGroupHeader::setGroup(ShownGroup group, bool isCollapsed) {
    // The pointers are new with every listing; the labels below only change when their text
    // does.
    group_ = std::move(group);
    collapsed_ = isCollapsed;
    refresh();
}

int ContainerGroupHeader::runningCount() const {
    return static_cast<int>(std::count_if(group_.containers.begin(), group_.containers.end(),
                                          [](const auto* c) { return c->isRunning(); }));
}

void ContainerGroupHeader::refresh() {
    const QString name = groupName(group_);
    chevron_->setIcon(collapsed_ ? Lucide::chevronRight : Lucide::chevronDown);
    chevron_->setToolTip(collapsed_ ? QStringLiteral("Expand group")
                                    : QStringLiteral("Collapse group"));
    chevron_->setAccessibleName(
        (collapsed_ ? QStringLiteral("Expand group ") : QStringLiteral("Collapse group ")) + name);
    if (name_->text() != name) {
        name_->setText(name);
    }
    const int running = runningCount();
    count_->setText(QString::number(running) + "/" + QString::number(group_.containers.size()) +
                    QStringLiteral(" running"));
    if (stack_ != nullptr) {
        stack_->setIcon(running < 1 ? Lucide::play : Lucide::square);
        stack_->setToolTip(running < 1 ? QStringLiteral("Start the stack")
                                       : QStringLiteral("Stop the stack"));
        stack_->setAccessibleName(
            (running < 1 ? QStringLiteral("Start stack ") : QStringLiteral("Stop stack ")) + name);
    }
}

void ContainerGroupHeader::refreshEnabling() {
    if (stack_ != nullptr) {
        stack_->setEnabled(!model_.busyResource() && model_.runtimeState().allowsMutations());
    }
}

void ContainerGroupHeader::paintEvent(QPaintEvent*) {
    const AppTheme theme = AppTheme::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), theme.windowBackground);
    painter.fillRect(rect(), TextStyle::withOpacity(theme.sidebarBackground, 0.72));
    painter.fillRect(QRect(0, height() - 1, width(), 1), theme.hairline);
}

// ---- ContainerListView ----

ContainerListView::ContainerListView(RuntimeViewModel& model, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(22);
    viewport()->setAutoFillBackground(false);
    AppTheme::bind(this, [this](const AppTheme&) { viewport()->update(); });
}

void ContainerListView::setOnToggleGroup(std::function<void(const std::string&)> toggle) {
    toggleGroup_ = std::move(toggle);
}

void ContainerListView::setOnShowLogs(std::function<void(const DockerContainerSummary&)> showLogs) {
    showLogs_ = std::move(showLogs);
}

void ContainerListView::setGroups(std::vector<ShownGroup> groups,
                                  const std::set<std::string>& collapsed) {
    groups_ = std::move(groups);
    collapsed_ = collapsed;
    entries_.clear();
    int top = 0;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const ShownGroup& group = groups_[g];
        entries_.push_back({static_cast<int>(g), -1, top, ContainerGroupHeader::headerHeight});
        top += ContainerGroupHeader::headerHeight;
        if (collapsed_.contains(group.id())) {
            continue;
        }
        for (std::size_t c = 0; c < group.containers.size(); ++c) {
            entries_.push_back(
                {static_cast<int>(g), static_cast<int>(c), top, SelectableResourceRow::rowHeight});
            top += SelectableResourceRow::rowHeight;
        }
    }
    contentHeight_ = top;
    layoutEntries();
}

std::string ContainerListView::keyOf(const Entry& entry) const {
    const ShownGroup& group = groups_[entry.group];
    return entry.container < 0 ? headerKey(group) : rowKey(group.containers[entry.container]->id);
}

ContainerRow* ContainerListView::rowFor(const std::string& containerID) const {
    const auto found = live_.find(rowKey(containerID));
    return found == live_.end() ? nullptr : qobject_cast<ContainerRow*>(found->second);
}

ContainerGroupHeader* ContainerListView::headerFor(const ContainerGroup& group) const {
    const auto found = live_.find(headerKey(group));
    return found == live_.end() ? nullptr : qobject_cast<ContainerGroupHeader*>(found->second);
}

void ContainerListView::scrollToContainer(const std::string& containerID) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.container >= 0 &&
               groups_[entry.group].containers[entry.container]->id == containerID;
    });
    if (found == entries_.end()) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    if (found->top < bar->value()) {
        bar->setValue(found->top);
    } else if (found->top + found->height > bar->value() + viewport()->height()) {
        bar->setValue(found->top + found->height - viewport()->height());
    }
    layoutEntries();
}

QWidget* ContainerListView::make(const Entry& entry) {
    const ShownGroup& group = groups_[entry.group];
    if (entry.container < 0) {
        const std::string id = group.id();
        return new ContainerGroupHeader(
            group, model_, collapsed_.contains(id),
            [this, id] {
                if (toggleGroup_) {
                    toggleGroup_(id);
                }
            },
            viewport());
    }
    const DockerContainerSummary& container = *group.containers[entry.container];
    const std::string id = container.id;
    auto* row = new ContainerRow(
        container, model_,
        [this, id] {
            if (!showLogs_) {
                return;
            }
            if (ContainerRow* row = rowFor(id)) {
                showLogs_(row->container());
            }
        },
        viewport());
    return row;
}

void ContainerListView::refreshEntry(QWidget* widget, const Entry& entry) {
    const ShownGroup& group = groups_[entry.group];
    if (entry.container < 0) {
        static_cast<ContainerGroupHeader*>(widget)->setGroup(group,
                                                             collapsed_.contains(group.id()));
    } else {
        static_cast<ContainerRow*>(widget)->setContainer(*group.containers[entry.container]);
    }
}

void ContainerListView::layoutEntries() {
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    bar->setRange(0, std::max(0, contentHeight_ - height));
    bar->setPageStep(height);
    const int offset = bar->value();
    const int width = viewport()->width();

    // The first entry that reaches into view, found by its top.
    auto first = std::upper_bound(entries_.begin(), entries_.end(), offset,
                                  [](int y, const Entry& e) { return y < e.top + e.height; });
    std::unordered_map<std::string, QWidget*> kept;
    for (auto it = first; it != entries_.end() && it->top < offset + height; ++it) {
        const std::string key = keyOf(*it);
        QWidget* widget = nullptr;
        if (const auto found = live_.find(key); found != live_.end()) {
            widget = found->second;
            live_.erase(found);
            refreshEntry(widget, *it);
        } else {
            widget = make(*it);
        }
        widget->setGeometry(0, it->top - offset, width, it->height);
        widget->show();
        kept.emplace(key, widget);
    }
    const auto rowStillListed = [this](const ContainerRow* row) {
        for (const ShownGroup& group : groups_) {
            for (const auto* container : group.containers) {
                if (container->id == row->container().id) {
                    return true;
                }
            }
        }
        return false;
    };
    // What left the view goes, except a row that is asking to delete its container: it stays,
    // out of sight, until the question is answered.
    for (auto& [key, widget] : live_) {
        auto* row = qobject_cast<ContainerRow*>(widget);
        if (row != nullptr && row->isConfirmingDelete() && rowStillListed(row)) {
            row->move(0, -2 * SelectableResourceRow::rowHeight);
            kept.emplace(key, widget);
        } else {
            // Queued: the entry may be the one whose button is being handled right now.
            widget->hide();
            widget->deleteLater();
        }
    }
    live_ = std::move(kept);
}

void ContainerListView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), AppTheme::of(this).windowBackground);
}

void ContainerListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutEntries();
}

void ContainerListView::scrollContentsBy(int, int) {
    layoutEntries();
}

// ---- ContainersView ----

ContainersView::ContainersView(RuntimeViewModel& model, Workspace& workspace, QWidget* parent)
    : QWidget(parent), model_(model), workspace_(workspace) {
    errorPage_ = new QWidget;
    errorCard_ =
        new MessageCard(QString(), Lucide::triangleAlert, NamedColors::orange(), errorPage_);
    auto* errorLayout = new QVBoxLayout(errorPage_);
    errorLayout->setContentsMargins(24, 24, 24, 24);
    errorLayout->addWidget(errorCard_);
    errorLayout->addStretch(1);

    // The empty state sits centred in the whole area as one compact block.
    emptyPage_ = new QWidget;
    empty_ = new EmptyResourceView(QString(), QString(), Lucide::container, emptyPage_);
    auto* emptyLayout = new QVBoxLayout(emptyPage_);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(empty_);
    emptyLayout->addStretch(1);

    // The list and the inspector are made when the first container is to be listed: the
    // screen opens before the first listing arrives, and a stacked page counts towards the
    // layout even while hidden.
    pages_ = new QStackedWidget(this);
    pages_->addWidget(errorPage_);
    pages_->addWidget(emptyPage_);

    messageHolder_ = new QWidget(this);
    messageCard_ = new MessageCard(QString(), Lucide::info, QColor(), messageHolder_);
    auto* messageLayout = new QVBoxLayout(messageHolder_);
    messageLayout->setContentsMargins(24, 0, 24, 12);
    messageLayout->addWidget(messageCard_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pages_, 1);
    layout->addWidget(messageHolder_);

    connect(&model_, &RuntimeViewModel::containersChanged, this, [this] {
        refreshList();
        refreshInspector();
    });
    connect(&model_, &RuntimeViewModel::containersErrorMessageChanged, this,
            &ContainersView::refreshList);
    connect(&model_, &RuntimeViewModel::runtimeStateChanged, this, &ContainersView::refreshList);
    connect(&model_, &RuntimeViewModel::unreadListsChanged, this, &ContainersView::refreshList);
    connect(&model_, &RuntimeViewModel::selectedContainerIDChanged, this,
            &ContainersView::refreshInspector);
    connect(&model_, &RuntimeViewModel::containerMessageChanged, this,
            &ContainersView::refreshMessage);
    AppTheme::bind(this, [this](const AppTheme&) {
        // The message card's tint is the secondary foreground level of the window.
        refreshMessage();
        update();
    });
    refreshList();
    refreshMessage();
}

void ContainersView::makeSplitPane() {
    if (splitPane_ != nullptr) {
        return;
    }
    list_ = new ContainerListView(model_);
    list_->setOnToggleGroup([this](const std::string& id) { toggleGroup(id); });
    list_->setOnShowLogs([this](const DockerContainerSummary& c) { showLogs(c); });
    inspector_ = new ContainerInspector(model_, workspace_);
    connect(inspector_, &ContainerInspector::tabChanged, this,
            [this](ContainerInspector::Tab tab) { inspectorTab_ = tab; });
    splitPane_ = new ResourceSplitPane(list_, inspector_);
    pages_->addWidget(splitPane_);
    refreshInspector();
}

void ContainersView::setSearchText(const QString& text) {
    if (text == searchText_) {
        return;
    }
    searchText_ = text;
    refreshList();
}

void ContainersView::toggleGroup(const std::string& groupID) {
    if (!collapsed_.erase(groupID)) {
        collapsed_.insert(groupID);
    }
    if (list_ != nullptr) {
        list_->setGroups(list_->groups(), collapsed_);
    }
}

std::vector<ContainerGroup> ContainersView::shownGroups() const {
    std::vector<ContainerGroup> groups;
    if (list_ == nullptr) {
        return groups;
    }
    for (const ShownGroup& group : list_->groups()) {
        groups.push_back(group.value());
    }
    return groups;
}

std::optional<DockerContainerSummary> ContainersView::selectedContainer() const {
    const auto& selected = model_.selectedContainerID();
    if (!selected) {
        return std::nullopt;
    }
    for (const auto& container : model_.containers()) {
        if (container.id == *selected) {
            return container;
        }
    }
    return std::nullopt;
}

QWidget* ContainersView::currentPage() const {
    return pages_->currentWidget();
}

void ContainersView::refreshList() {
    // Grouped on every change, also behind the error card: the list points into the model's
    // list and must never keep pointers into one the model has replaced.
    auto groups = ShownGroup::of(model_.containers(), searchText_);
    const bool any = !groups.empty();
    if (any) {
        makeSplitPane();
    }
    if (list_ != nullptr) {
        list_->setGroups(std::move(groups), collapsed_);
    }
    if (const auto& error = model_.containersErrorMessage()) {
        errorCard_->setTitle(qs(*error));
        pages_->setCurrentWidget(errorPage_);
        return;
    }
    if (any) {
        pages_->setCurrentWidget(splitPane_);
        return;
    }
    const auto down =
        model_.containers().empty()
            ? ResourceScreen::runtimeEmptyState(model_, RuntimeViewModel::ResourceList::containers,
                                                QStringLiteral("Containers"))
            : std::nullopt;
    empty_->setLoading(down && down->loading);
    if (down) {
        empty_->titleLabel()->setText(down->title);
        empty_->descriptionLabel()->setText(down->description);
    } else if (model_.containers().empty()) {
        empty_->titleLabel()->setText(QStringLiteral("No containers"));
        empty_->descriptionLabel()->setText(
            QStringLiteral("Run an image to see its container here. Stopped containers stay "
                           "visible so you can restart or remove them."));
    } else {
        empty_->titleLabel()->setText(QStringLiteral("No matching containers"));
        empty_->descriptionLabel()->setText(QStringLiteral("Nothing matches \u201c") + searchText_ +
                                            QStringLiteral("\u201d."));
    }
    pages_->setCurrentWidget(emptyPage_);
}

void ContainersView::refreshInspector() {
    if (inspector_ == nullptr) {
        return;
    }
    inspector_->setContainer(selectedContainer());
}

void ContainersView::refreshMessage() {
    const auto& message = model_.containerMessage();
    if (message && messageArea_ == nullptr) {
        // Made with the first message, not before the window's first frame: from then on a long
        // one scrolls in its own bounded room under the list.
        messageArea_ = new MessageArea(this);
        delete layout()->replaceWidget(messageHolder_, messageArea_);
        messageArea_->addCard(messageHolder_);
    }
    messageHolder_->setVisible(message.has_value());
    if (message) {
        messageCard_->setTitle(qs(*message));
    }
    const QColor secondary = TextStyle::foreground(this, TextStyle::Level::secondary);
    messageCard_->iconView()->setColor(secondary);
    setTextColour(messageCard_->titleLabel(), secondary);
}

void ContainersView::showLogs(const DockerContainerSummary& container) {
    model_.setSelectedContainerID(container.id);
    inspector_->setTab(ContainerInspector::Tab::logs);
}

void ContainersView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        refreshMessage();
    }
    QWidget::changeEvent(event);
}

void ContainersView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::of(this).windowBackground);
}

} // namespace tidewell
