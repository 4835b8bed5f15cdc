#pragma once

#include "NewStackSheet.h"
#include "StackDetailView.h"
#include "core/compose/ComposeStack.h"
#include "core/support/Uuid.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tidewell {

class ElidedLabel;
class EmptyInspector;
class EmptyResourceView;
class FileChooser;
class InspectorAction;
class InspectorHeader;
class InspectorStatBlock;
class MessageCard;
class NewStackSheet;
class ResourceSplitPane;
class RowActionButton;
class RuntimeViewModel;
class SelectableResourceRow;
class StackDetailView;
class StackTile;

// One stack in the list: tile, name, compose file path, running count, Start and Stop. Its
// context menu unregisters the stack.
class StackRow : public QWidget {
    Q_OBJECT

public:
    StackRow(ComposeStack stack, RuntimeViewModel& model, bool isSelected,
             std::function<void()> onSelect, QWidget* parent = nullptr);

    // Shows `stack` (the same id, perhaps another record) with the model's current values.
    void update(ComposeStack stack, bool isSelected);

    const ComposeStack& stack() const { return stack_; }
    bool isSelected() const;
    bool isBusy() const;
    int runningCount() const;

    SelectableResourceRow* row() const { return row_; }
    ElidedLabel* nameLabel() const { return name_; }
    ElidedLabel* pathLabel() const { return path_; }
    ElidedLabel* countsLabel() const { return counts_; }
    RowActionButton* startButton() const { return start_; }
    RowActionButton* stopButton() const { return stop_; }

    // The context menu as it is offered; its one action unregisters the stack.
    QMenu* makeContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refreshColours();

    ComposeStack stack_;
    RuntimeViewModel& model_;
    SelectableResourceRow* row_;
    StackTile* tile_;
    ElidedLabel* name_;
    ElidedLabel* path_;
    ElidedLabel* counts_;
    RowActionButton* start_;
    RowActionButton* stop_;
};

// The inspector column: "No Selection", or the stack's header with Start, Stop and Edit above
// its file, folder, services and their states.
class StackInspector : public QWidget {
    Q_OBJECT

public:
    StackInspector(RuntimeViewModel& model, std::function<void()> onEdit,
                   QWidget* parent = nullptr);

    // Shows `stack` with the model's current values; none shows the empty inspector.
    void update(const std::optional<ComposeStack>& stack);

    const std::optional<ComposeStack>& stack() const { return stack_; }
    // The parts shown now; none while there is no stack.
    InspectorHeader* header() const { return header_; }
    InspectorStatBlock* stats() const { return stats_; }
    EmptyInspector* emptyInspector() const { return empty_; }
    InspectorAction* startAction() const { return start_; }
    InspectorAction* stopAction() const { return stop_; }
    InspectorAction* editAction() const { return edit_; }

private:
    void rebuild();
    void clearContent();

    RuntimeViewModel& model_;
    std::function<void()> onEdit_;
    QVBoxLayout* layout_;
    std::optional<ComposeStack> stack_;
    // What the content was built from, so that an unchanged stack keeps its widgets.
    std::optional<std::pair<ComposeStack, std::vector<std::string>>> built_;
    EmptyInspector* empty_ = nullptr;
    InspectorHeader* header_ = nullptr;
    InspectorStatBlock* stats_ = nullptr;
    InspectorAction* start_ = nullptr;
    InspectorAction* stop_ = nullptr;
    InspectorAction* edit_ = nullptr;
};

// The stacks destination: registered and discovered stacks in one list beside the inspector,
// the toolbar's "Add Existing…" and "New Stack…", and the stack detail page pushed by Edit.
class StacksView : public QWidget {
    Q_OBJECT

public:
    StacksView(RuntimeViewModel& model, FileChooser& chooser, QWidget* parent = nullptr);
    ~StacksView() override;

    void setSearchText(const QString& text);
    QString searchText() const { return searchText_; }

    // The registered stacks, then those found among the containers; and those of them the
    // search keeps, in the same order.
    std::vector<ComposeStack> mergedStacks() const;
    std::vector<ComposeStack> filteredStacks() const;

    // View state.
    const std::optional<Uuid>& selectedStackID() const { return selectedStackID_; }
    void selectStack(const Uuid& id);
    const std::optional<Uuid>& openedStackID() const { return openedStackID_; }
    // Opens the detail page of the inspector's stack (what Edit does); Back closes it.
    void openSelectedStack();
    void closeDetail();
    bool isShowingNewStack() const { return showingNewStack_; }
    const QString& newStackName() const { return newStackName_; }
    const std::optional<std::filesystem::path>& newStackDirectory() const {
        return newStackDirectory_;
    }

    // The toolbar's two items.
    void pickExistingFile();
    void showNewStack();

    // The parts shown now.
    QPushButton* addExistingButton() const { return addExisting_; }
    QPushButton* newStackButton() const { return newStack_; }
    MessageCard* errorCard() const { return errorCard_; }
    MessageCard* messageCard() const { return messageCard_; }
    EmptyResourceView* emptyView() const { return emptyView_; }
    ResourceSplitPane* splitPane() const { return split_; }
    StackInspector* inspector() const { return inspector_; }
    // The main part on show: the error card's frame, the split pane or the empty view's frame.
    QWidget* mainPart() const;
    // The row of a stack while the list shows it, none otherwise; the rows in list order.
    StackRow* row(const Uuid& id) const;
    std::vector<StackRow*> rows() const;
    NewStackSheet* sheet() const { return sheet_; }
    // The detail page while one is pushed and its stack is listed; the pushed page itself.
    StackDetailView* detail() const { return detail_; }
    bool isDetailPushed() const;
    QPushButton* backButton() const { return back_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshList(const std::vector<ComposeStack>& merged);
    void refreshDetail(const std::vector<ComposeStack>& merged);
    void refreshEnabling();
    void createStack();
    void readStacksFound();

    RuntimeViewModel& model_;
    FileChooser& chooser_;
    QString searchText_;
    bool showingNewStack_ = false;
    QString newStackName_;
    std::optional<std::filesystem::path> newStackDirectory_;
    std::optional<Uuid> selectedStackID_;
    std::optional<Uuid> openedStackID_;
    // The stacks listed when the list last changed, to tell which ones have just joined it.
    std::set<Uuid> listedIDs_;

    QStackedWidget* pages_;
    QWidget* listPage_;
    QWidget* detailPage_;
    QWidget* detailHost_;
    QVBoxLayout* detailLayout_;
    QPushButton* back_;
    ElidedLabel* detailTitle_;
    QPushButton* addExisting_;
    QPushButton* newStack_;
    QStackedWidget* main_;
    QWidget* errorFrame_;
    MessageCard* errorCard_;
    ResourceSplitPane* split_;
    QScrollArea* listScroll_;
    QVBoxLayout* listLayout_;
    StackInspector* inspector_;
    EmptyResourceView* emptyView_;
    QWidget* emptyFrame_;
    QWidget* messageFrame_;
    MessageCard* messageCard_;
    std::map<Uuid, StackRow*> rows_;
    QPointer<NewStackSheet> sheet_;
    QPointer<StackDetailView> detail_;
};

} // namespace tidewell
