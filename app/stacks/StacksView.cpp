#include "StacksView.h"

#include "FileChooser.h"
#include "NewStackSheet.h"
#include "StackDetailView.h"
#include "StackStyle.h"
#include "app/resources/EmptyInspector.h"
#include "app/resources/InspectorAction.h"
#include "app/resources/InspectorHeader.h"
#include "app/resources/InspectorStatBlock.h"
#include "app/resources/ResourceSplitPane.h"
#include "app/resources/RowActionButton.h"
#include "app/resources/SelectableResourceRow.h"
#include "app/shell/AppTheme.h"
#include "app/shell/DisplayText.h"
#include "app/shell/ElidedLabel.h"
#include "app/shell/EmptyResourceView.h"
#include "app/shell/LucideIcon.h"
#include "app/shell/MessageArea.h"
#include "app/shell/MessageCard.h"
#include "app/shell/NamedColors.h"
#include "app/shell/ResourceSearch.h"
#include "app/shell/TextStyle.h"
#include "app/state/RuntimeViewModel.h"
#include "core/compose/ComposeProjectDiscovery.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tidewell {

namespace {

const std::vector<ComposeServiceStatus>& statusesOf(const RuntimeViewModel& model, const Uuid& id) {
    static const std::vector<ComposeServiceStatus> none;
    const auto found = model.stackStatuses().find(id);
    return found == model.stackStatuses().end() ? none : found->second;
}

int runningCountOf(const std::vector<ComposeServiceStatus>& statuses) {
    return static_cast<int>(std::count_if(statuses.begin(), statuses.end(),
                                          [](const auto& status) { return status.isRunning; }));
}

// The statuses tell what the services do now: read since the runtime came up. Those of before,
// or of a runtime that is down, would count what may have stopped or started since.
bool statusesAreCurrent(const RuntimeViewModel& model) {
    return model.listCount(RuntimeViewModel::ResourceList::stackStatuses) ==
           RuntimeViewModel::ListCount::known;
}

// Running out of all the stack's services: those of its configuration, when read, count too.
QString countsText(const RuntimeViewModel& model, const Uuid& id) {
    const auto config = model.stackModels().find(id);
    const auto count = ComposeServiceCount::of(
        statusesOf(model, id), config == model.stackModels().end() ? nullptr : &config->second);
    return QString::number(count.running) + "/" + QString::number(count.total);
}

QString joined(const std::vector<ComposeServiceStatus>& statuses,
               const std::function<std::string(const ComposeServiceStatus&)>& text) {
    if (statuses.empty()) {
        return dash;
    }
    QStringList parts;
    for (const auto& status : statuses) {
        parts << QString::fromStdString(text(status));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

// The row's 27-point tile: the layers icon on a faint rounded square of the stack blue.
class StackTile : public QWidget {
public:
    explicit StackTile(QWidget* parent)
        : QWidget(parent), icon_(new LucideIcon(Lucide::layers, this)) {
        setFixedSize(27, 27);
        icon_->setGeometry(7, 7, 13, 13);
        setSelected(false);
    }

    void setSelected(bool selected) {
        selected_ = selected;
        icon_->setColor(selected ? QColor(Qt::white) : StackStyle::stackBlue());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(TextStyle::continuousRoundedRect(QRectF(rect()), 7),
                         TextStyle::withOpacity(StackStyle::stackBlue(), selected_ ? 0.28 : 0.22));
    }

private:
    LucideIcon* icon_;
    bool selected_ = false;
};

// The row's content reaches to the row's actions: the kit gives content its preferred width, so
// it prefers all there is, and the counts end up beside the buttons.
class StackRowContent : public QWidget {
public:
    QSize sizeHint() const override { return {QWIDGETSIZE_MAX / 2, QWidget::sizeHint().height()}; }
};

// ---- StackRow ----

StackRow::StackRow(ComposeStack stack, RuntimeViewModel& model, bool isSelected,
                   std::function<void()> onSelect, QWidget* parent)
    : QWidget(parent), stack_(std::move(stack)), model_(model) {
    auto* content = new StackRowContent;
    tile_ = new StackTile(content);
    name_ = new ElidedLabel(QString(), Qt::ElideRight, content);
    name_->setFont(TextStyle::system(13, TextStyle::Weight::medium));
    path_ = new ElidedLabel(QString(), Qt::ElideMiddle, content);
    path_->setFont(TextStyle::monospaced(11));
    counts_ = new ElidedLabel(QString(), Qt::ElideNone, content);
    counts_->setFont(TextStyle::system(11, TextStyle::Weight::medium));
    counts_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(name_);
    texts->addWidget(path_);

    auto* contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(9);
    contentLayout->addWidget(tile_, 0, Qt::AlignVCenter);
    contentLayout->addLayout(texts, 1);
    contentLayout->addSpacing(8);
    contentLayout->addStretch(0);
    contentLayout->addWidget(counts_, 0, Qt::AlignVCenter);

    const QString name = QString::fromStdString(stack_.name);
    start_ = new RowActionButton(Lucide::play, QStringLiteral("Start stack"),
                                 QStringLiteral("Start stack ") + name, false, isSelected,
                                 [this] { (void)model_.upStack(stack_); });
    stop_ = new RowActionButton(Lucide::square, QStringLiteral("Stop stack"),
                                QStringLiteral("Stop stack ") + name, false, isSelected,
                                [this] { (void)model_.downStack(stack_, false); });

    row_ = new SelectableResourceRow(isSelected, name, std::move(onSelect), content,
                                     {start_, stop_}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(row_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    AppTheme::bind(this, [this](const AppTheme&) { refreshColours(); });
    update(stack_, isSelected);
}

void StackRow::update(ComposeStack stack, bool isSelected) {
    const bool renamed = stack.name != stack_.name;
    stack_ = std::move(stack);
    const QString name = QString::fromStdString(stack_.name);
    if (renamed) {
        start_->setAccessibleName(QStringLiteral("Start stack ") + name);
        stop_->setAccessibleName(QStringLiteral("Stop stack ") + name);
        // Assistive tools read the row by its select button, which carries the name.
        row_->selectButton()->setAccessibleName(name);
    }
    name_->setText(name);
    path_->setText(StackStyle::pathText(stack_.fileURL));
    const auto& statuses = statusesOf(model_, stack_.id);
    counts_->setText(
        statuses.empty() || !statusesAreCurrent(model_) ? dash : countsText(model_, stack_.id));
    if (row_->isSelected() != isSelected) {
        row_->setSelected(isSelected);
        start_->setSelected(isSelected);
        stop_->setSelected(isSelected);
    }
    tile_->setSelected(isSelected);
    const bool enabled = !isBusy() && model_.runtimeState().allowsMutations();
    start_->setEnabled(enabled);
    stop_->setEnabled(enabled);
    refreshColours();
}

bool StackRow::isSelected() const {
    return row_->isSelected();
}

bool StackRow::isBusy() const {
    return model_.busyStackID() == stack_.id;
}

int StackRow::runningCount() const {
    return runningCountOf(statusesOf(model_, stack_.id));
}

void StackRow::refreshColours() {
    const AppTheme theme = AppTheme::of(this);
    const bool selected = row_->isSelected();
    name_->setColor(selected ? QColor(Qt::white) : theme.textPrimary);
    const QColor secondary =
        selected ? TextStyle::withOpacity(Qt::white, 0.78) : theme.textSecondary;
    path_->setColor(secondary);
    counts_->setColor(secondary);
}

QMenu* StackRow::makeContextMenu() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* unregister = menu->addAction(QStringLiteral("Unregister (keeps the file)"));
    // Unregistering may remove this row; the model's change arrives after the menu has closed.
    connect(unregister, &QAction::triggered, this,
            [&model = model_, stack = stack_] { model.removeStack(stack); });
    return menu;
}

void StackRow::contextMenuEvent(QContextMenuEvent* event) {
    makeContextMenu()->popup(event->globalPos());
    event->accept();
}

// ---- StackInspector ----

StackInspector::StackInspector(RuntimeViewModel& model, std::function<void()> onEdit,
                               QWidget* parent)
    : QWidget(parent), model_(model), onEdit_(std::move(onEdit)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    rebuild();
}

void StackInspector::update(const std::optional<ComposeStack>& stack) {
    stack_ = stack;
    std::optional<std::pair<ComposeStack, std::vector<std::string>>> wanted;
    if (stack_) {
        std::vector<std::string> shown;
        for (const auto& status : statusesOf(model_, stack_->id)) {
            shown.push_back(status.name + '\n' + status.state + '\n' +
                            (status.isRunning ? "1" : "0"));
        }
        // The pill also counts the services of the configuration, which is read on its own.
        shown.push_back(statusesAreCurrent(model_) ? countsText(model_, stack_->id).toStdString()
                                                   : std::string());
        wanted.emplace(*stack_, std::move(shown));
    }
    if (wanted != built_ || (!stack_ && empty_ == nullptr)) {
        built_ = std::move(wanted);
        rebuild();
    }
    if (stack_) {
        const bool anyBusy = model_.busyStackID().has_value();
        const bool changes = !anyBusy && model_.runtimeState().allowsMutations();
        start_->setEnabled(changes);
        stop_->setEnabled(changes);
        edit_->setEnabled(!anyBusy);
    }
}

void StackInspector::clearContent() {
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    empty_ = nullptr;
    header_ = nullptr;
    stats_ = nullptr;
    start_ = stop_ = edit_ = nullptr;
}

void StackInspector::rebuild() {
    clearContent();
    if (!stack_) {
        empty_ = new EmptyInspector(this);
        layout_->addWidget(empty_);
        return;
    }
    const ComposeStack stack = *stack_;
    const auto& statuses = statusesOf(model_, stack.id);
    std::optional<QString> pill;
    if (!statuses.empty() && statusesAreCurrent(model_)) {
        pill = countsText(model_, stack.id);
    }
    start_ = new InspectorAction(QStringLiteral("Start"), true, false,
                                 [this, stack] { (void)model_.upStack(stack); });
    stop_ = new InspectorAction(QStringLiteral("Stop"), false, false,
                                [this, stack] { (void)model_.downStack(stack, false); });
    edit_ = new InspectorAction(QStringLiteral("Edit"), false, false, [this] { onEdit_(); });
    header_ =
        new InspectorHeader(QString::fromStdString(stack.name), StackStyle::pathText(stack.fileURL),
                            pill, {start_, stop_, edit_}, this);
    stats_ = new InspectorStatBlock(
        {
            {QStringLiteral("File"), QString::fromStdString(stack.fileURL.filename().string()),
             true},
            {QStringLiteral("Directory"), StackStyle::pathText(stack.fileURL.parent_path()), true},
            {QStringLiteral("Services"), joined(statuses, [](const auto& s) { return s.name; }),
             false},
            {QStringLiteral("Status"),
             joined(statuses, [](const auto& s) { return s.name + " " + s.state; }), false},
        },
        this);
    layout_->addWidget(header_);
    layout_->addWidget(stats_, 1);
}

// ---- StacksView ----

StacksView::StacksView(RuntimeViewModel& model, FileChooser& chooser, QWidget* parent)
    : QWidget(parent), model_(model), chooser_(chooser) {
    pages_ = new QStackedWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pages_);

    // The list page: toolbar, main part, stack message.
    listPage_ = new QWidget;
    addExisting_ = new QPushButton(QStringLiteral("Add Existing\u2026"));
    newStack_ = new QPushButton(QStringLiteral("New Stack\u2026"));
    connect(addExisting_, &QPushButton::clicked, this, [this] { pickExistingFile(); });
    connect(newStack_, &QPushButton::clicked, this, [this] { showNewStack(); });
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(16, 10, 16, 10);
    toolbar->setSpacing(8);
    toolbar->addStretch(1);
    for (QPushButton* button : {addExisting_, newStack_}) {
        button->setMinimumSize(button->sizeHint().width() + 16, 26);
    }
    toolbar->addWidget(addExisting_);
    toolbar->addWidget(newStack_);

    main_ = new QStackedWidget;
    errorFrame_ = new QWidget;
    errorCard_ = new MessageCard(QString(), Lucide::triangleAlert, NamedColors::orange());
    auto* errorLayout = new QVBoxLayout(errorFrame_);
    errorLayout->setContentsMargins(24, 24, 24, 24);
    errorLayout->addWidget(errorCard_);
    errorLayout->addStretch(1);

    auto* listBody = new QWidget;
    listLayout_ = new QVBoxLayout(listBody);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    listLayout_->addStretch(1);
    listScroll_ = new QScrollArea;
    listScroll_->setWidget(listBody);
    listScroll_->setWidgetResizable(true);
    listScroll_->setFrameShape(QFrame::NoFrame);
    listScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listScroll_->viewport()->setAutoFillBackground(false);
    listBody->setAutoFillBackground(false);
    inspector_ = new StackInspector(model_, [this] { openSelectedStack(); });
    split_ = new ResourceSplitPane(listScroll_, inspector_);

    // The empty state keeps its own height, centred in the space the list would take.
    emptyView_ = new EmptyResourceView(QString(), QString(), Lucide::layers);
    emptyFrame_ = new QWidget;
    auto* emptyLayout = new QVBoxLayout(emptyFrame_);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(emptyView_);
    emptyLayout->addStretch(1);
    emptyView_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    main_->addWidget(errorFrame_);
    main_->addWidget(split_);
    main_->addWidget(emptyFrame_);

    messageFrame_ = new QWidget;
    messageCard_ = new MessageCard(QString(), Lucide::info, QColor());
    auto* messageLayout = new QVBoxLayout(messageFrame_);
    messageLayout->setContentsMargins(24, 0, 24, 12);
    messageLayout->addWidget(messageCard_);

    auto* listPageLayout = new QVBoxLayout(listPage_);
    listPageLayout->setContentsMargins(0, 0, 0, 0);
    listPageLayout->setSpacing(0);
    listPageLayout->addLayout(toolbar);
    listPageLayout->addWidget(main_, 1);
    // A long message scrolls in its own bounded room under the list.
    auto* messages = new MessageArea(listPage_);
    messages->addCard(messageFrame_);
    listPageLayout->addWidget(messages);

    // The pushed detail page: a bar with the way back, then the page itself.
    detailPage_ = new QWidget;
    back_ = new QPushButton(QStringLiteral("\u2039 Stacks"));
    back_->setFlat(true);
    connect(back_, &QPushButton::clicked, this, [this] { closeDetail(); });
    // A long name is cut at its end rather than widening the screen past the window.
    detailTitle_ = new ElidedLabel(QString(), Qt::ElideRight);
    detailTitle_->setObjectName(QStringLiteral("detailTitle"));
    detailTitle_->setFont(TextStyle::system(13, TextStyle::Weight::semibold));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 16, 8);
    bar->addWidget(back_);
    bar->addSpacing(8);
    bar->addWidget(detailTitle_, 1);
    // The page takes all the height under the bar; while its stack is not listed the space
    // stays empty.
    detailHost_ = new QWidget;
    detailLayout_ = new QVBoxLayout(detailHost_);
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    detailLayout_->setSpacing(0);
    auto* detailPageLayout = new QVBoxLayout(detailPage_);
    detailPageLayout->setContentsMargins(0, 0, 0, 0);
    detailPageLayout->setSpacing(0);
    detailPageLayout->addLayout(bar);
    detailPageLayout->addWidget(detailHost_, 1);

    pages_->addWidget(listPage_);
    pages_->addWidget(detailPage_);

    AppTheme::bind(this, [this](const AppTheme& theme) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, theme.windowBackground);
        setPalette(palette);
        setAutoFillBackground(true);
        StackStyle::setTint(messageCard_, theme.textSecondary);
        refresh();
    });

    for (auto signal :
         {&RuntimeViewModel::stacksChanged, &RuntimeViewModel::discoveredProjectsChanged,
          &RuntimeViewModel::stackStatusesChanged, &RuntimeViewModel::stackModelsChanged,
          &RuntimeViewModel::busyStackIDChanged, &RuntimeViewModel::stackMessageChanged,
          &RuntimeViewModel::stacksErrorMessageChanged, &RuntimeViewModel::runtimeStateChanged,
          &RuntimeViewModel::unreadListsChanged}) {
        connect(&model_, signal, this, [this] { refresh(); });
    }
    for (auto signal :
         {&RuntimeViewModel::stacksChanged, &RuntimeViewModel::discoveredProjectsChanged}) {
        connect(&model_, signal, this, [this] { readStacksFound(); });
    }
    for (const auto& stack : mergedStacks()) {
        listedIDs_.insert(stack.id);
    }
    refresh();
}

StacksView::~StacksView() = default;

void StacksView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        (void)model_.refreshStacks();
    }
}

void StacksView::readStacksFound() {
    // A project found among the containers while the screen is shown joins the list after the
    // read of every stack that the screen started as it appeared, so it is read on its own. A
    // registered stack is read as it is added.
    std::set<Uuid> listed;
    for (const ComposeStack& stack : mergedStacks()) {
        listed.insert(stack.id);
        if (!listedIDs_.contains(stack.id) && model_.isDiscovered(stack)) {
            (void)model_.refreshStack(stack);
        }
    }
    listedIDs_ = std::move(listed);
}

void StacksView::setSearchText(const QString& text) {
    if (text == searchText_) {
        return;
    }
    searchText_ = text;
    refresh();
}

std::vector<ComposeStack> StacksView::mergedStacks() const {
    return ComposeProjectDiscovery::merge(model_.stacks(), model_.discoveredProjects());
}

std::vector<ComposeStack> StacksView::filteredStacks() const {
    std::vector<ComposeStack> kept;
    for (auto& stack : mergedStacks()) {
        if (ResourceSearch::matches(searchText_,
                                    {std::optional<std::string>(stack.name),
                                     std::optional<std::string>(stack.fileURL.string())})) {
            kept.push_back(std::move(stack));
        }
    }
    return kept;
}

void StacksView::selectStack(const Uuid& id) {
    selectedStackID_ = id;
    refresh();
}

void StacksView::openSelectedStack() {
    std::optional<Uuid> opened;
    if (selectedStackID_) {
        for (const auto& stack : mergedStacks()) {
            if (stack.id == *selectedStackID_) {
                opened = stack.id;
                break;
            }
        }
    }
    openedStackID_ = opened;
    refresh();
}

void StacksView::closeDetail() {
    openedStackID_.reset();
    refresh();
    // Coming back shows the list again, which reads every stack afresh as on any appearance.
    (void)model_.refreshStacks();
}

bool StacksView::isDetailPushed() const {
    return pages_->currentWidget() == detailPage_;
}

QWidget* StacksView::mainPart() const {
    return main_->currentWidget();
}

StackRow* StacksView::row(const Uuid& id) const {
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second;
}

std::vector<StackRow*> StacksView::rows() const {
    std::vector<StackRow*> ordered;
    for (int i = 0; i < listLayout_->count(); ++i) {
        if (auto* stackRow = qobject_cast<StackRow*>(listLayout_->itemAt(i)->widget())) {
            ordered.push_back(stackRow);
        }
    }
    return ordered;
}

void StacksView::refresh() {
    const std::vector<ComposeStack> merged = mergedStacks();
    refreshList(merged);

    if (model_.stacksErrorMessage()) {
        errorCard_->setTitle(QString::fromStdString(*model_.stacksErrorMessage()));
        main_->setCurrentWidget(errorFrame_);
    } else if (!rows_.empty()) {
        main_->setCurrentWidget(split_);
    } else {
        if (merged.empty()) {
            emptyView_->titleLabel()->setText(QStringLiteral("No stacks"));
            emptyView_->descriptionLabel()->setText(QStringLiteral(
                "A stack is a Docker Compose project you can run and edit from here. Add an "
                "existing compose file or start a new one."));
        } else {
            emptyView_->titleLabel()->setText(QStringLiteral("No matching stacks"));
            emptyView_->descriptionLabel()->setText(QStringLiteral("Nothing matches \u201c") +
                                                    searchText_ + QStringLiteral("\u201d."));
        }
        main_->setCurrentWidget(emptyFrame_);
    }

    std::optional<ComposeStack> selected;
    if (selectedStackID_) {
        for (const auto& stack : merged) {
            if (stack.id == *selectedStackID_) {
                selected = stack;
                break;
            }
        }
    }
    inspector_->update(selected);

    if (model_.stackMessage()) {
        messageCard_->setTitle(QString::fromStdString(*model_.stackMessage()));
        messageFrame_->show();
    } else {
        messageFrame_->hide();
    }
    refreshDetail(merged);
}

void StacksView::refreshList(const std::vector<ComposeStack>& merged) {
    std::vector<ComposeStack> kept;
    for (const auto& stack : merged) {
        if (ResourceSearch::matches(searchText_,
                                    {std::optional<std::string>(stack.name),
                                     std::optional<std::string>(stack.fileURL.string())})) {
            kept.push_back(stack);
        }
    }
    // Rows of stacks no longer shown go; the others are updated in place and put in order.
    std::map<Uuid, StackRow*> keep;
    for (int index = 0; index < static_cast<int>(kept.size()); ++index) {
        const ComposeStack& stack = kept[index];
        const bool selected = selectedStackID_ == stack.id;
        StackRow* stackRow = nullptr;
        if (auto found = rows_.find(stack.id); found != rows_.end()) {
            stackRow = found->second;
            rows_.erase(found);
            stackRow->update(stack, selected);
        } else {
            const Uuid id = stack.id;
            stackRow = new StackRow(stack, model_, selected, [this, id] { selectStack(id); });
        }
        if (listLayout_->indexOf(stackRow) != index) {
            listLayout_->removeWidget(stackRow);
            listLayout_->insertWidget(index, stackRow);
        }
        keep.emplace(stack.id, stackRow);
    }
    for (auto& [id, gone] : rows_) {
        listLayout_->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    rows_ = std::move(keep);
}

void StacksView::refreshDetail(const std::vector<ComposeStack>& merged) {
    if (!openedStackID_) {
        if (detail_) {
            detail_->hide();
            detail_->deleteLater();
            detail_ = nullptr;
        }
        pages_->setCurrentWidget(listPage_);
        return;
    }
    std::optional<ComposeStack> opened;
    for (const auto& stack : merged) {
        if (stack.id == *openedStackID_) {
            opened = stack;
            break;
        }
    }
    if (detail_ && !opened) {
        detail_->hide();
        detail_->deleteLater();
        detail_ = nullptr;
    }
    if (opened && detail_) {
        // A changed record of the same stack is shown in place: what the user typed, where the
        // page is scrolled to and the keyboard focus stay.
        detail_->setStack(*opened);
    } else if (opened) {
        detail_ = new StackDetailView(*opened, model_, chooser_);
        detailLayout_->addWidget(detail_);
    }
    detailTitle_->setText(opened ? QString::fromStdString(opened->name) : QString());
    pages_->setCurrentWidget(detailPage_);
}

void StacksView::pickExistingFile() {
    QPointer<StacksView> self(this);
    chooser_.chooseComposeFile(this, [self](std::optional<std::filesystem::path> file) {
        if (self && file) {
            (void)self->model_.addStack(*file);
        }
    });
}

void StacksView::showNewStack() {
    if (sheet_) {
        return;
    }
    showingNewStack_ = true;
    sheet_ = new NewStackSheet(
        &newStackName_, &newStackDirectory_, chooser_, [this] { createStack(); }, this);
    connect(sheet_, &QDialog::finished, this, [this] { showingNewStack_ = false; });
    sheet_->open();
}

void StacksView::createStack() {
    if (!newStackDirectory_) {
        return;
    }
    const std::string name = newStackName_.toStdString();
    const std::filesystem::path directory = *newStackDirectory_;
    (void)model_.createStack(name, directory);
    showingNewStack_ = false;
    newStackName_.clear();
    newStackDirectory_.reset();
    if (sheet_) {
        // The sheet's own button got us here: close it, and let it go once that returns.
        sheet_->close();
    }
}

} // namespace tidewell
