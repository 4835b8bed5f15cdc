#include "app/shell/AfterFirstFrame.h"

#include "app/shell/DashboardWindow.h"
#include "tests/app/support/RuntimeHarness.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tidewell {
namespace {

using test::RuntimeHarness;
using test::runUntil;

TEST(AfterFirstFrameTest, WorkRunsOnceAfterTheFirstPaintNewestFirstAndNeverForAWindowThatWent) {
    std::vector<std::string> ran;
    QWidget window;
    window.resize(200, 100);
    AfterFirstFrame::run(window, [&] { ran.push_back("first asked"); });
    AfterFirstFrame::run(window, [&] { ran.push_back("second asked"); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.empty()) << "nothing before the window is painted";

    window.show();
    ASSERT_TRUE(runUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"second asked", "first asked"}));
    window.repaint();
    window.hide();
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.size(), 2U) << "later paints run nothing again";

    // A window closed and destroyed before its first frame takes its work with it.
    bool orphanRan = false;
    {
        auto gone = std::make_unique<QWidget>();
        AfterFirstFrame::run(*gone, [&] { orphanRan = true; });
    }
    // Painted, then destroyed before the queue reaches the work.
    auto painted = std::make_unique<QWidget>();
    AfterFirstFrame::run(*painted, [&] { orphanRan = true; });
    painted->show();
    painted->repaint();
    painted.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(orphanRan);
}

TEST(AfterFirstFrameTest, TheSearchFieldGetsItsClearButtonOnceTheWindowIsOnScreen) {
    RuntimeHarness h;
    h.engineUp();
    DashboardWindow window(*h, h.defaults, DashboardScreens::placeholders());
    EXPECT_FALSE(window.searchField()->isClearButtonEnabled());
    window.show();
    EXPECT_TRUE(runUntil([&] { return window.searchField()->isClearButtonEnabled(); }));
    ASSERT_TRUE(runUntil([&] { return !window.isAppearing(); }));
    window.hide();
    h.settle();
}

} // namespace
} // namespace tidewell
