#include "app/shell/AfterFirstFrame.h"

#include "app/shell/DashboardSidebar.h"
#include "app/shell/DashboardWindow.h"
#include "tests/app/support/RuntimeHarness.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {
namespace {

using test::RuntimeHarness;
using test::runUntil;

// Calls `seen` at each paint of the widget it watches, before the widget draws.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget& widget, std::function<void()> seen) : seen_(std::move(seen)) {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            seen_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> seen_;
};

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

TEST(AfterFirstFrameTest, TheWindowsStartUpSequenceBeginsOnceItsFirstFrameIsPainted) {
    RuntimeHarness h;
    h.engineUp();
    DashboardWindow window(*h, h.defaults, DashboardScreens::placeholders());
    std::optional<bool> loadingAtFirstPaint;
    PaintWatch watch(*window.sidebar(), [&] {
        if (!loadingAtFirstPaint) {
            loadingAtFirstPaint = h->isLoading();
        }
    });

    // Shown and hidden again before any frame: nothing starts, nothing waits.
    window.show();
    EXPECT_TRUE(window.isAppearing());
    window.hide();
    EXPECT_FALSE(window.isAppearing());
    EXPECT_FALSE(h->isLoading());

    window.show();
    EXPECT_TRUE(window.isAppearing()) << "the sequence waits for the first frame";
    EXPECT_FALSE(h->isLoading());
    ASSERT_TRUE(runUntil([&] { return !window.isAppearing(); }));
    ASSERT_TRUE(loadingAtFirstPaint.has_value());
    EXPECT_FALSE(*loadingAtFirstPaint) << "the refresh began before the first frame";
    EXPECT_TRUE(h->snapshot().has_value()) << "the sequence ran after it";
    EXPECT_TRUE(h->monitorTask().has_value());

    // Shown again later, the sequence starts at once.
    window.hide();
    h.settle();
    window.show();
    EXPECT_TRUE(h->isLoading());
    ASSERT_TRUE(runUntil([&] { return !window.isAppearing(); }));
    window.hide();
    h.settle();
}

} // namespace
} // namespace tidewell
