#pragma once

#include "Lucide.h"

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace tidewell {

class AppUpdates;
class RuntimeViewModel;

// The item the application keeps in the desktop's tray for as long as it runs: its icon, a
// tooltip that follows the runtime state, and the menu with the state, the Docker API version,
// Open Dashboard, Refresh, Check for Updates… and Quit. Opening the menu refreshes the model.
class MenuBarController : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> openDashboard;
        std::function<void()> quit;
    };

    MenuBarController(RuntimeViewModel& model, AppUpdates& updates, Actions actions,
                      QObject* parent = nullptr);
    ~MenuBarController() override;

    // Puts the icon in the tray (when the desktop has one).
    void show();

    // "Tidewell — " and the state's title: the hover text.
    QString toolTip() const;
    // "Tidewell, " and the state's title: what assistive technology reads.
    QString accessibleName() const;
    // The state line's icon for the current state.
    Lucide stateIcon() const;

    QMenu* menu() const { return menu_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    QAction* stateAction() const { return state_; }
    QAction* versionAction() const { return version_; }
    QAction* openDashboardAction() const { return open_; }
    QAction* refreshAction() const { return refresh_; }
    QAction* checkForUpdatesAction() const { return check_; }
    QAction* quitAction() const { return quit_; }

    // What showing the menu does: refresh the model.
    void menuAboutToShow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    RuntimeViewModel& model_;
    AppUpdates& updates_;
    Actions actions_;
    QMenu* menu_;
    QSystemTrayIcon* tray_;
    QAction* state_;
    QAction* version_;
    QAction* open_;
    QAction* refresh_;
    QAction* check_;
    QAction* quit_;
};

} // namespace tidewell
