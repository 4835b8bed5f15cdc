#pragma once

#include "ContainerInspector.h"
#include "app/shell/Lucide.h"
#include "core/compose/ContainerGroup.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QLabel;
class QStackedWidget;

namespace tidewell {

class ContainerRow;
class ElidedLabel;
class EmptyResourceView;
class MessageArea;
class MessageCard;
class RuntimeViewModel;
class Workspace;

// A borderless icon button that draws its Lucide icon at a given size in a given colour role.
class GlyphButton : public QAbstractButton {
    Q_OBJECT

public:
    GlyphButton(Lucide icon, QSize iconSize, QSize frame, QWidget* parent = nullptr);
    Lucide icon() const { return icon_; }
    void setIcon(Lucide icon);
    // The icon's colour; the button dims it when disabled.
    void setColor(const QColor& colour);
    QColor color() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Lucide icon_;
    QSize iconSize_;
    QColor colour_;
};

// A group as the screen shows it: its project and the containers the search kept, pointing into
// the model's list (valid until the model lists the containers again, when the screen groups
// them anew). A listing of many containers is grouped without copying a single record.
struct ShownGroup {
    std::optional<std::string> project;
    std::vector<const DockerContainerSummary*> containers;

    // The collapse key: the project, or "__standalone".
    std::string id() const { return project.value_or("__standalone"); }
    // The group as a value, as the model's group actions take it.
    ContainerGroup value() const;

    // The containers grouped by Compose project (projects in ascending order, the containers
    // without one last), then each group cut to the containers that match the search text, and
    // the groups left empty dropped: the same groups, in the same order, as grouping the list
    // and searching the groups with the shared search rule.
    static std::vector<ShownGroup> of(const std::vector<DockerContainerSummary>& containers,
                                      const QString& query);
};

// A group's header row: the collapse chevron, the project (or "Not in a stack"), how many of
// its shown containers run, and for a real project one button that starts or stops them.
class ContainerGroupHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int headerHeight = 26;

    ContainerGroupHeader(ShownGroup group, RuntimeViewModel& model, bool isCollapsed,
                         std::function<void()> toggle, QWidget* parent = nullptr);

    // Redraws from the group as the search left it now; equal values change nothing.
    void setGroup(ShownGroup group, bool isCollapsed);
    int runningCount() const;

    GlyphButton* chevron() const { return chevron_; }
    // None for the group without a project.
    GlyphButton* stackButton() const { return stack_; }
    ElidedLabel* nameLabel() const { return name_; }
    QLabel* countLabel() const { return count_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshEnabling();

    ShownGroup group_;
    RuntimeViewModel& model_;
    bool collapsed_;
    GlyphButton* chevron_;
    ElidedLabel* name_;
    QLabel* count_;
    GlyphButton* stack_ = nullptr;
};

// The list of group headers and container rows. Every entry has a fixed height, so only the
// entries in view exist as widgets; they are kept by key (group or container id) and given
// each new record in place, so a listing that changes one container touches one row.
class ContainerListView : public QAbstractScrollArea {
    Q_OBJECT

public:
    ContainerListView(RuntimeViewModel& model, QWidget* parent = nullptr);

    // The groups to show, the collapsed group ids, and what a row's Logs button does.
    void setGroups(std::vector<ShownGroup> groups, const std::set<std::string>& collapsed);
    const std::vector<ShownGroup>& groups() const { return groups_; }
    void setOnToggleGroup(std::function<void(const std::string&)> toggle);
    void setOnShowLogs(std::function<void(const DockerContainerSummary&)> showLogs);

    // The row or header shown for a container or a group now; none when it is out of view or
    // not in the list.
    ContainerRow* rowFor(const std::string& containerID) const;
    ContainerGroupHeader* headerFor(const ContainerGroup& group) const;
    // Brings a container's row into view.
    void scrollToContainer(const std::string& containerID);
    // Total height of the list's entries.
    int contentHeight() const { return contentHeight_; }
    // How many entry widgets exist now.
    std::size_t liveWidgetCount() const { return live_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // No text of its own, so a listing of many containers rebuilds the entries without
    // allocating; keys are formed only for the entries in view.
    struct Entry {
        int group;
        int container; // -1 for the group's header
        int top;
        int height;
    };

    std::string keyOf(const Entry& entry) const;

    void layoutEntries();
    QWidget* make(const Entry& entry);
    void refreshEntry(QWidget* widget, const Entry& entry);

    RuntimeViewModel& model_;
    std::vector<ShownGroup> groups_;
    std::set<std::string> collapsed_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, QWidget*> live_;
    int contentHeight_ = 0;
    std::function<void(const std::string&)> toggleGroup_;
    std::function<void(const DockerContainerSummary&)> showLogs_;
};

// The containers screen: every container grouped by Compose project in a list beside the
// inspector, filtered by the window's search text, with the container message under it.
class ContainersView : public QWidget {
    Q_OBJECT

public:
    ContainersView(RuntimeViewModel& model, Workspace& workspace, QWidget* parent = nullptr);

    void setSearchText(const QString& text);
    QString searchText() const { return searchText_; }

    // View state: the collapsed group ids and the inspector's tab.
    const std::set<std::string>& collapsedGroups() const { return collapsed_; }
    void toggleGroup(const std::string& groupID);
    ContainerInspector::Tab inspectorTab() const { return inspectorTab_; }

    // The groups as shown now (grouped, then filtered by the search).
    std::vector<ContainerGroup> shownGroups() const;
    // The container shown in the inspector: the selection looked up in the full list.
    std::optional<DockerContainerSummary> selectedContainer() const;

    // The list and the inspector exist once a container was listed; none before.
    ContainerListView* list() const { return list_; }
    ContainerInspector* inspector() const { return inspector_; }
    MessageCard* errorCard() const { return errorCard_; }
    MessageCard* messageCard() const { return messageCard_; }
    EmptyResourceView* emptyView() const { return empty_; }
    QWidget* emptyPage() const { return emptyPage_; }
    // The page shown in place of the list: the error card, the list, or the empty state.
    QWidget* currentPage() const;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void makeSplitPane();
    void refreshList();
    void refreshInspector();
    void refreshMessage();
    void showLogs(const DockerContainerSummary& container);

    RuntimeViewModel& model_;
    Workspace& workspace_;
    QString searchText_;
    std::set<std::string> collapsed_;
    ContainerInspector::Tab inspectorTab_ = ContainerInspector::Tab::stats;
    QStackedWidget* pages_;
    QWidget* errorPage_;
    MessageCard* errorCard_;
    QWidget* splitPane_ = nullptr;
    ContainerListView* list_ = nullptr;
    ContainerInspector* inspector_ = nullptr;
    QWidget* emptyPage_;
    EmptyResourceView* empty_;
    QWidget* messageHolder_;
    MessageCard* messageCard_;
    MessageArea* messageArea_ = nullptr;
};

} // namespace tidewell
