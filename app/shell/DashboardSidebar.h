#pragma once

#include "DashboardDestination.h"

#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <set>

class QLabel;
class QMenu;
class QVBoxLayout;

namespace tidewell {

class RuntimeViewModel;
class SidebarRow;
class UserDefaults;

// The left column of the main window: the destinations as rows in a "Docker" and a "General"
// section, each with its icon, title and count. The user hides and shows Docker rows through the
// context menu; the hidden set is kept in the user defaults under "sidebarHiddenItems".
class LucideIcon;

class DashboardSidebar : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* hiddenItemsKey = "sidebarHiddenItems";

    DashboardSidebar(RuntimeViewModel& model, UserDefaults& defaults, QWidget* parent = nullptr);

    DashboardDestination selection() const { return selection_; }
    // Marks the row of the window's current destination; emits nothing.
    void setSelection(DashboardDestination destination);

    // The hidden Docker rows as stored: pieces split at "," that name a destination exactly.
    static std::set<DashboardDestination> parseHidden(const QString& stored);
    // The stored text of a hidden set: raw values sorted ascending, joined by ",".
    static QString storedText(const std::set<DashboardDestination>& hidden);

    std::set<DashboardDestination> hidden() const { return parseHidden(hiddenRaw()); }
    bool isShown(DashboardDestination destination) const;
    // The context menu's toggle: stores the new hidden set; hiding the selected row moves the
    // selection to the overview.
    void setShown(DashboardDestination destination, bool shown);

    // The count shown at a row's end; empty for the overview, and while the list it counts is
    // not known (not read since the runtime came up, the runtime down, or the list unreadable).
    QString badge(DashboardDestination destination) const;
    SidebarRow* row(DashboardDestination destination) const { return rows_.at(destination); }

    // The "Show in Sidebar" menu, as the context menu shows it.
    QMenu* makeContextMenu(QWidget* parent);

signals:
    // The user chose a destination (a click, or hiding the selected row).
    void selectionChanged(DashboardDestination destination);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString hiddenRaw() const;
    void choose(DashboardDestination destination);
    void refreshBadges();
    void refreshRows();
    void hoverEntered(DashboardDestination destination);
    void hoverLeft(DashboardDestination destination);

    RuntimeViewModel& model_;
    UserDefaults& defaults_;
    DashboardDestination selection_ = DashboardDestination::containers;
    std::optional<DashboardDestination> hovered_;
    // What was last stored, for when the defaults store refused to keep it.
    std::optional<QString> unsavedHidden_;
    std::map<DashboardDestination, SidebarRow*> rows_;
    std::vector<QWidget*> sectionLabels_;
};

// One destination's row: icon, title and badge on a rounded background.
class SidebarRow : public QWidget {
    Q_OBJECT

public:
    SidebarRow(DashboardDestination destination, QWidget* parent);

    DashboardDestination destination() const { return destination_; }
    QString badge() const { return badge_; }
    bool isSelected() const { return selected_; }
    bool isHovered() const { return hovered_; }
    void setBadge(const QString& badge);
    void setSelected(bool selected);
    void setHovered(bool hovered);

    QSize sizeHint() const override { return {180, 28}; }

signals:
    void clicked();
    void entered();
    void left();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refreshColours();

    DashboardDestination destination_;
    LucideIcon* icon_;
    QLabel* title_;
    QLabel* badgeLabel_;
    QString badge_;
    bool selected_ = false;
    bool hovered_ = false;
    // The focus came from the keyboard (Tab or Shift-Tab): only then is the ring drawn. The
    // focus a window hands its first row when it opens, and keeps on a row the mouse left
    // behind, would otherwise ring a row beside the selected one.
    bool keyboardFocus_ = false;
};

} // namespace tidewell
