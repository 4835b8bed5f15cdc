#include "app/shell/MenuBarController.h"

#include "app/shell/AppAppearance.h"
#include "app/shell/AppUpdates.h"
#include "tests/app/support/Contrast.h"
#include "tests/app/support/ModelHarness.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::ModelHarness;

RuntimeHealthSnapshot traySnapshot(std::optional<std::string> api) {
    RuntimeHealthSnapshot result;
    result.pingOK = true;
    result.version.version = "5.4.2";
    result.version.apiVersion = std::move(api);
    return result;
}

class TrayCheckCounter final : public Updater {
public:
    explicit TrayCheckCounter(int& checks) : checks_(checks) {}
    void checkForUpdates() override { ++checks_; }

private:
    int& checks_;
};

struct TrayUnderTest {
    explicit TrayUnderTest(bool feed, RuntimeState state = RuntimeState::running())
        : model(std::move(state)),
          updates(feed ? std::optional<std::string>("https://updates.example.com/appcast.xml")
                       : std::nullopt,
                  std::string("a-public-key"),
                  [this](const UpdateFeed&) { return std::make_unique<TrayCheckCounter>(checks); }),
          controller(*model, updates, {[this] { ++opened; }, [this] { ++quits; }}) {}

    int checks = 0;
    int opened = 0;
    int quits = 0;
    ModelHarness model;
    AppUpdates updates;
    MenuBarController controller;
};

// The menu as a user reads it, for each state: the state line, the version line, and which
// items can be chosen.
TEST(MenuBarControllerTest, TheMenuShowsTheStateTheVersionAndWhatCanBeChosen) {
    struct Case {
        RuntimeState state;
        std::optional<RuntimeHealthSnapshot> snapshot;
        bool loading;
        bool feed;
        QString stateText;
        Lucide icon;
        QString version; // empty: no version line
        bool refreshEnabled;
    };
    const Case cases[] = {
        {RuntimeState::running(), traySnapshot("1.41"), false, true, "Runtime ready",
         Lucide::circleCheck, "Docker API 1.41", true},
        {RuntimeState::running(), traySnapshot(std::nullopt), true, false, "Runtime ready",
         Lucide::circleCheck, "Docker API unknown", false},
        {RuntimeState::offline("down"), std::nullopt, false, true, "Runtime unavailable",
         Lucide::triangleAlert, "", true},
        {RuntimeState::starting(), std::nullopt, false, false, "Starting runtime\u2026",
         Lucide::loader, "", true},
        {RuntimeState::unknown(), std::nullopt, false, false, "Runtime status unknown",
         Lucide::circleQuestion, "", true},
        {RuntimeState::detached("/gone"), traySnapshot("1.41"), false, false,
         "Runtime storage is missing", Lucide::hardDrive, "Docker API 1.41", true},
        {RuntimeState::foreignBridge("/s.sock"), traySnapshot("1.41"), false, false,
         "Another Docker bridge is in use", Lucide::triangleAlert, "Docker API 1.41", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.rendering());
        TrayUnderTest tray(c.feed, c.state);
        tray.model->setSnapshot(c.snapshot);
        tray.model->setIsLoading(c.loading);
        MenuBarController& menu = tray.controller;
        EXPECT_EQ(menu.stateAction()->text(), c.stateText);
        EXPECT_FALSE(menu.stateAction()->isEnabled());
        EXPECT_EQ(menu.stateIcon(), c.icon);
        EXPECT_EQ(menu.versionAction()->isVisible(), !c.version.isEmpty());
        if (!c.version.isEmpty()) {
            EXPECT_EQ(menu.versionAction()->text(), c.version);
        }
        EXPECT_TRUE(menu.openDashboardAction()->isEnabled());
        EXPECT_EQ(menu.refreshAction()->isEnabled(), c.refreshEnabled);
        EXPECT_EQ(menu.checkForUpdatesAction()->isEnabled(), c.feed);
        EXPECT_TRUE(menu.quitAction()->isEnabled());
        EXPECT_EQ(menu.toolTip(), "Tidewell \u2014 " + c.stateText);
        EXPECT_EQ(menu.trayIcon()->toolTip(), menu.toolTip());
    }
}

// What each item does, and that opening the menu asks the engine again.
TEST(MenuBarControllerTest, EachItemDoesItsOneThingAndOpeningTheMenuRefreshes) {
    TrayUnderTest tray(true);
    MenuBarController& menu = tray.controller;
    const QStringList titles = [&] {
        QStringList all;
        for (QAction* action : menu.menu()->actions()) {
            all << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return all;
    }();
    EXPECT_EQ(titles, (QStringList{"Runtime ready", "", "-", "Open Dashboard", "Refresh",
                                   "Check for Updates\u2026", "-", "Quit"}));

    menu.openDashboardAction()->trigger();
    EXPECT_EQ(tray.opened, 1);
    menu.checkForUpdatesAction()->trigger();
    EXPECT_EQ(tray.checks, 1);
    EXPECT_TRUE(tray.model.transport->requests().empty());
    emit menu.menu()->aboutToShow();
    EXPECT_FALSE(tray.model.transport->waitForHeld().empty());
    tray.model.transport->failEverything();
    ASSERT_TRUE(test::runUntil([&] { return !tray.model->isLoading(); }));
    const auto asked = tray.model.transport->requests().size();
    menu.refreshAction()->trigger();
    ASSERT_TRUE(test::runUntil([&] { return !tray.model->isLoading(); }));
    EXPECT_GT(tray.model.transport->requests().size(), asked);
    EXPECT_EQ(tray.quits, 0);
    menu.quitAction()->trigger();
    EXPECT_EQ(tray.quits, 1);
    EXPECT_EQ(tray.opened, 1);
    EXPECT_EQ(tray.checks, 1);
}

// The panel the icon sits on is the desktop's, light or dark whatever the window's palette:
// the icon must stand out on either, and follow a palette change.
TEST(MenuBarControllerTest, TheTrayIconReadsOnLightAndDarkPanelsInEitherPalette) {
    const QPalette before = QApplication::palette();
    for (bool dark : {true, false}) {
        QApplication::setPalette(AppAppearance::palette(dark));
        TrayUnderTest tray(false);
        for (const QColor panel : {QColor(Qt::white), QColor(0xe8, 0xe8, 0xe8),
                                   QColor(0x30, 0x30, 0x30), QColor(Qt::black)}) {
            const QImage icon =
                tray.controller.trayIcon()->icon().pixmap(22, 22).toImage().convertToFormat(
                    QImage::Format_ARGB32);
            int readable = 0;
            for (int y = 0; y < icon.height(); ++y) {
                for (int x = 0; x < icon.width(); ++x) {
                    const QColor shown = test::over(icon.pixelColor(x, y), panel);
                    readable += test::contrast(shown, panel) >= 3 ? 1 : 0;
                }
            }
            // A good part of the shape, not a stray pixel.
            EXPECT_GE(readable, 40) << (dark ? "dark " : "light ") << panel.name().toStdString();
        }
    }
    QApplication::setPalette(before);
}

} // namespace
} // namespace tidewell
