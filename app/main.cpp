// The application program: one window with the sidebar and the screens, and a tray item, over
// the one model of the runtime. A second launch brings the running instance's window forward and
// quits before it creates anything that could start the runtime.

#include "app/platform/BuildInfo.h"
#include "app/resources/ContainersView.h"
#include "app/resources/ImagesView.h"
#include "app/resources/NetworksView.h"
#include "app/resources/VolumesView.h"
#include "app/shell/AfterFirstFrame.h"
#include "app/shell/AppAppearance.h"
#include "app/shell/AppStyle.h"
#include "app/shell/AppUpdates.h"
#include "app/shell/DashboardScreens.h"
#include "app/shell/DashboardWindow.h"
#include "app/shell/DesktopWorkspace.h"
#include "app/shell/FeedUpdaterLoader.h"
#include "app/shell/FirstPaintReport.h"
#include "app/shell/FontWarmUp.h"
#include "app/shell/MenuBarController.h"
#include "app/shell/OverviewView.h"
#include "app/shell/SingleInstance.h"
#include "app/stacks/FileDialogChooser.h"
#include "app/stacks/StacksView.h"
#include "app/state/RuntimeViewModel.h"
#include "app/state/StandardWiring.h"
#include "core/compose/ComposeProcess.h"
#include "core/runtime/ProcessRunner.h"
#include "core/support/HeapReuse.h"

#include <QApplication>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace tidewell;

namespace {

// How long a Compose run may take to end after SIGTERM at quit, and how long the worker threads
// get to finish what they are doing.
constexpr std::chrono::milliseconds composeGracePeriod{1500};
constexpr std::chrono::milliseconds workGracePeriod{3000};

// The window's application menu: about, update checks and quit.
QMenuBar* applicationMenu(DashboardWindow& window, AppUpdates& updates) {
    auto* bar = new QMenuBar(&window);
    QMenu* menu = bar->addMenu(QStringLiteral("Tidewell"));
    QAction* about = menu->addAction(QStringLiteral("About Tidewell"));
    QObject::connect(about, &QAction::triggered, &window, [&window] {
        auto* box = new QMessageBox(&window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowTitle(QStringLiteral("About Tidewell"));
        box->setTextFormat(Qt::PlainText);
        box->setText(QStringLiteral("Tidewell ") +
                     QString::fromStdString(BuildInfo::bundleVersion()));
        box->setInformativeText(
            QStringLiteral("Runs Linux containers on this machine behind a Docker Engine API."));
        box->open();
    });
    QAction* check = menu->addAction(QStringLiteral("Check for Updates…"));
    check->setEnabled(updates.canCheckForUpdates());
    QObject::connect(check, &QAction::triggered, &window,
                     [&updates] { updates.checkForUpdates(); });
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit Tidewell"));
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
    return bar;
}

// The window's screens, each made afresh over the one model when its destination is chosen.
DashboardScreens applicationScreens(RuntimeViewModel& model, Workspace& workspace,
                                    FileChooser& chooser) {
    DashboardScreens screens = DashboardScreens::placeholders();
    screens.overview = [&model](QWidget* parent) {
        return DashboardScreen{new OverviewView(model, parent), {}, {}};
    };
    screens.containers = [&model, &workspace](QWidget* parent) {
        auto* view = new ContainersView(model, workspace, parent);
        return DashboardScreen{
            view, [view](const QString& text) { view->setSearchText(text); }, {}};
    };
    screens.images = [&model](QWidget* parent) {
        auto* view = new ImagesView(model, parent);
        return DashboardScreen{view, [view](const QString& text) { view->setSearchText(text); },
                               [view] { view->focusPullField(); }};
    };
    screens.volumes = [&model](QWidget* parent) {
        auto* view = new VolumesView(model, parent);
        return DashboardScreen{
            view, [view](const QString& text) { view->setSearchText(text); }, {}};
    };
    screens.networks = [&model](QWidget* parent) {
        auto* view = new NetworksView(model, parent);
        return DashboardScreen{
            view, [view](const QString& text) { view->setSearchText(text); }, {}};
    };
    screens.stacks = [&model, &chooser](QWidget* parent) {
        auto* view = new StacksView(model, chooser, parent);
        return DashboardScreen{
            view, [view](const QString& text) { view->setSearchText(text); }, {}};
    };
    return screens;
}

} // namespace

int main(int argc, char** argv) {
    startFontConfigurationLoad();
    keepFreedMemoryForReuse();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tidewell"));
    QApplication::setApplicationVersion(QString::fromStdString(BuildInfo::bundleVersion()));
    QApplication::setDesktopFileName(QString::fromStdString(BuildInfo::bundleIdentifier()));
    // The window closes to the tray; only Quit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new AppStyle);
    AppAppearance::applyRequested();

    // Before the model exists: an instance that quits here never starts the runtime.
    SingleInstance instance(QString::fromStdString(BuildInfo::bundleIdentifier()));
    if (!instance.claim()) {
        return 0;
    }

    DesktopWorkspace workspace;
    FileDialogChooser chooser;
    StandardWiring services(&workspace);
    RuntimeViewModel::Wiring wiring =
        services.wiring(RuntimeViewModel::defaultSocketPath(), /*startsRuntime=*/true);
    UserDefaults& defaults = *wiring.defaults;
    RuntimeViewModel model(std::move(wiring));

    QPointer<DashboardWindow> windowForUpdates;
    const QString runningVersion = QString::fromStdString(BuildInfo::bundleVersion());
    AppUpdates updates(BuildInfo::updateFeedURL(), BuildInfo::updatePublicKey(),
                       [&](const UpdateFeed& feed) -> std::unique_ptr<Updater> {
                           return std::make_unique<FeedUpdaterLoader>(
                               feed, runningVersion, [&](const UpdateCheckOutcome& outcome) {
                                   presentUpdateOutcome(outcome, runningVersion, workspace,
                                                        windowForUpdates);
                               });
                       });

    DashboardWindow window(model, defaults, applicationScreens(model, workspace, chooser));
    windowForUpdates = &window;
    window.layout()->setMenuBar(applicationMenu(window, updates));

    // The tray item is not part of the first frame: it is made right after it.
    std::unique_ptr<MenuBarController> tray;
    AfterFirstFrame::run(window, [&tray, &model, &updates, &window] {
        tray = std::make_unique<MenuBarController>(
            model, updates,
            MenuBarController::Actions{[&window] { window.bringForward(); },
                                       [] { QCoreApplication::quit(); }});
        tray->show();
    });
    QObject::connect(&instance, &SingleInstance::activationRequested, &window,
                     &DashboardWindow::bringForward);

    // Quitting never hangs and leaves none of our work behind. The socket goes first, so that a
    // launch from here on starts afresh instead of asking this process to come forward. Engine
    // calls in flight are cut off (a pull or a log read has no time limit), tool runs are killed
    // and Compose runs ended; the helper, the bridge and the engine keep serving the socket for
    // every other client.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&instance, &window, &services] {
        instance.close();
        services.cancelEngineExchanges();
        window.hide();
        ProcessRunner::terminateBoundedChildren();
        ComposeProcess::terminateRunning(composeGracePeriod);
    });

    // Last of what waits for the first frame: the line goes out before the tray is made.
    FirstPaintReport::installIfRequested(window);
    window.show();
    // Only now can this process act on a later launch's request: until here a launch that hung
    // on its way (on a file it reads, say) would take the request and leave that launch to quit
    // with no window anywhere.
    instance.startAnswering();
    const int status = application.exec();
    // What still runs on the worker threads (a tool run or a Compose run being ended, an engine
    // call noticing its cancellation) gets a few seconds; after that the process ends without
    // waiting for it.
    if (!services.pools().waitForDone(workGracePeriod)) {
        qWarning("Tidewell: work still running at quit was left behind");
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
