#pragma once

#include "ContainerLogsSheet.h"
#include "DashboardDestination.h"
#include "DashboardScreens.h"

#include <QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <chrono>

class QLabel;
class QLineEdit;

class QPushButton;
class QToolButton;
class QAction;
class QVBoxLayout;

namespace tidewell {

class DashboardSidebar;
class RuntimeViewModel;
class SidebarRuntimePanel;
class UserDefaults;

// The main window: the sidebar with the runtime panel on the left; on the right the chosen
// destination's screen under its title, subtitle, search field and toolbar. Each time the window
// is shown it refreshes everything and starts the model's monitor; closing it stops the monitor
// and drops the window's own state, so that it opens again on Containers with an empty search.
class DashboardWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds monitorInterval{3000};

    DashboardWindow(RuntimeViewModel& model, UserDefaults& defaults, DashboardScreens screens,
                    QWidget* parent = nullptr);
    ~DashboardWindow() override;

    DashboardDestination selection() const { return selection_; }
    void setSelection(DashboardDestination destination);

    QString title() const;
    QString subtitle() const;
    QString searchText() const;

    // Brings the window forward (shown, raised and active).
    void bringForward();

    // The toolbar's actions, as the user triggers them.
    void runImage();
    void confirmReclaimSpace();

    DashboardSidebar* sidebar() const { return sidebar_; }
    SidebarRuntimePanel* runtimePanel() const { return panel_; }
    QLineEdit* searchField() const { return search_; }
    QPushButton* runImageButton() const { return runImage_; }
    QAction* reclaimSpaceAction() const { return reclaim_; }
    QAction* refreshAction() const { return refresh_; }
    QWidget* currentScreen() const { return screen_.widget; }
    QMessageBox* reclaimConfirmation() const { return confirmation_; }
    ContainerLogsSheet* logsSheet() const { return logsSheet_; }
    // True while a start-up sequence of an appearance is waiting for the first frame or running.
    bool isAppearing() const { return appearing_ > 0 || appearanceAwaitsFirstFrame_; }

signals:
    // The sequence run on each appearance has finished (or stopped because the window went).
    void appearanceFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeHeader();
    void showScreen();
    void dropScreen();
    void startAfresh();
    void refreshHeader();
    void refreshEnabling();
    void refreshLogsSheet();
    void applyTheme();
    QCoro::Task<> appear(int generation);

    RuntimeViewModel& model_;
    DashboardScreens screens_;
    DashboardDestination selection_ = DashboardDestination::containers;
    DashboardScreen screen_;
    // Counts appearances; a sequence stops once the window has gone away since it began.
    int generation_ = 0;
    int appearing_ = 0;
    bool firstFrameShown_ = false;
    bool appearanceAwaitsFirstFrame_ = false;

    DashboardSidebar* sidebar_;
    SidebarRuntimePanel* panel_;
    QWidget* header_;
    QLabel* title_;
    QLabel* subtitle_;
    QLineEdit* search_;
    QPushButton* runImage_;
    QToolButton* more_;
    QAction* reclaim_;
    QAction* refresh_;
    QWidget* screenHost_;
    QVBoxLayout* screenLayout_;
    QPointer<QMessageBox> confirmation_;
    QPointer<ContainerLogsSheet> logsSheet_;
};

} // namespace tidewell
