#pragma once

#include "ContainerInspector.h"
#include "app/shell/Lucide.h"
#include "core/compose/ContainerGroup.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QWidget>
#include <functional>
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Lucide icon_;
    QSize iconSize_;
    QColor colour_;
};

// A group's header row: the collapse chevron, the project (or "Not in a stack"), how many of
// its shown containers run, and for a real project one button that starts or stops them.
class ContainerGroupHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int headerHeight = 26;

    ContainerGroupHeader(ContainerGroup group, RuntimeViewModel& model, bool isCollapsed,
                         std::function<void()> toggle, QWidget* parent = nullptr);

    // Redraws from the group as the search left it now; equal values change nothing.
    void setGroup(const ContainerGroup& group, bool isCollapsed);
    const ContainerGroup& group() const { return group_; }
    int runningCount() const;

    GlyphButton* chevron() const { return chevron_; }
    // None for the group without a project.
    GlyphButton* stackButton() const { return stack_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* countLabel() const { return count_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshEnabling();

    ContainerGroup group_;
    RuntimeViewModel& model_;
    bool collapsed_;
    GlyphButton* chevron_;
    QLabel* name_;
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
    void setGroups(const std::vector<ContainerGroup>& groups,
                   const std::set<std::string>& collapsed);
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
    struct Entry {
        std::string key;
        int group;
        int container; // -1 for the group's header
        int top;
        int height;
    };

    void layoutEntries();
    QWidget* make(const Entry& entry);
    void refreshEntry(QWidget* widget, const Entry& entry);

    RuntimeViewModel& model_;
    std::vector<ContainerGroup> groups_;
    std::set<std::string> collapsed_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;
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
    const std::vector<ContainerGroup>& shownGroups() const { return groups_; }
    // The container shown in the inspector: the selection looked up in the full list.
    std::optional<DockerContainerSummary> selectedContainer() const;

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
    void refreshList();
    void refreshInspector();
    void refreshMessage();
    void showLogs(const DockerContainerSummary& container);

    RuntimeViewModel& model_;
    QString searchText_;
    std::set<std::string> collapsed_;
    ContainerInspector::Tab inspectorTab_ = ContainerInspector::Tab::stats;
    std::vector<ContainerGroup> groups_;
    QStackedWidget* pages_;
    QWidget* errorPage_;
    MessageCard* errorCard_;
    QWidget* splitPane_;
    ContainerListView* list_;
    ContainerInspector* inspector_;
    QWidget* emptyPage_;
    EmptyResourceView* empty_;
    QWidget* messageHolder_;
    MessageCard* messageCard_;
};

} // namespace tidewell
