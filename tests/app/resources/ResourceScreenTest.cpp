#include "app/resources/ResourceScreen.h"

#include "app/resources/ContainersView.h"
#include "app/resources/ImagesView.h"
#include "app/resources/NetworksView.h"
#include "app/resources/ResourceBody.h"
#include "app/resources/VolumesView.h"
#include "app/shell/BusyIndicator.h"
#include "app/shell/DashboardScreens.h"
#include "app/shell/DashboardSidebar.h"
#include "app/shell/DashboardWindow.h"
#include "app/shell/ElidedLabel.h"
#include "app/shell/EmptyResourceView.h"
#include "app/shell/LucideIcon.h"
#include "app/shell/MetricCard.h"
#include "app/shell/OverviewView.h"
#include "core/api/UnixSocketError.h"
#include "tests/app/support/FakeWorkspace.h"
#include "tests/app/support/ModelHarness.h"

#include <QLabel>
#include <QObject>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace tidewell {
namespace {

using test::ModelHarness;
using Reply = test::SteppedTransport::Reply;

// The runtime has just come up and the lists are on their way: each screen says it is loading,
// not that there is nothing; once its list is in, an empty list reads as empty.
TEST(ResourceScreenTest, AListNotReadSinceTheRuntimeCameUpIsLoadingNotEmpty) {
    ModelHarness model(RuntimeState::offline("Docker socket is not responding."));
    test::FakeWorkspace workspace;
    ContainersView containers(*model, workspace);
    ImagesView images(*model);
    VolumesView volumes(*model);
    NetworksView networks(*model);
    struct Screen {
        QString things;
        QString empty;
        EmptyResourceView* view;
    };
    const Screen screens[] = {
        {"Containers", "No containers", containers.emptyView()},
        {"Images", "No images", images.body()->emptyView()},
        {"Volumes", "No volumes", volumes.body()->emptyView()},
        {"Networks", "No networks", networks.body()->emptyView()},
    };
    for (const Screen& screen : screens) {
        EXPECT_EQ(screen.view->titleLabel()->text(), "Runtime unavailable");
    }

    // Every list request is held until the test answers it.
    model->deriveRuntimeState(true);
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.things.toStdString());
        EXPECT_EQ(screen.view->titleLabel()->text(),
                  "Loading " + screen.things.toLower() + QString::fromUtf8("\u2026"));
        EXPECT_EQ(screen.view->descriptionLabel()->text(),
                  screen.things + " appear here as soon as the runtime lists them.");
        EXPECT_TRUE(screen.view->isLoading());
        EXPECT_TRUE(screen.view->progressView()->isVisibleTo(screen.view));
        EXPECT_FALSE(screen.view->iconView()->isVisibleTo(screen.view));
    }

    const std::map<std::string, std::string> emptyLists = {
        {"GET /images/json", "[]"},
        {"GET /containers/json?all=1", "[]"},
        {"GET /volumes", R"({"Volumes":[]})"},
        {"GET /networks", "[]"},
    };
    for (std::size_t i = 0; i < emptyLists.size(); ++i) {
        const std::string line = model.transport->waitForHeld();
        ASSERT_TRUE(emptyLists.contains(line)) << line;
        model.transport->release(Reply::json(200, emptyLists.at(line)));
    }
    ASSERT_TRUE(test::runUntil([&] { return model->unreadLists().empty(); }));
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.things.toStdString());
        EXPECT_EQ(screen.view->titleLabel()->text(), screen.empty);
        EXPECT_FALSE(screen.view->isLoading());
        EXPECT_TRUE(screen.view->iconView()->isVisibleTo(screen.view));
        EXPECT_FALSE(screen.view->progressView()->isVisibleTo(screen.view));
    }
}

// What the window, the sidebar, the overview and a screen show of each list, at one moment.
struct ShownCounts {
    QString subtitle;
    std::map<DashboardDestination, QString> badges;
    QStringList tiles;
    QString total;
    QString overviewEmpty;
    bool overviewLoading = false;
    QString imagesEmpty;
};

// The counts and empty states of lists the runtime has not listed since it came up claim
// nothing: no "0 of 0 running", no zero badges or tiles, no "No containers yet", and no
// "No images" for a runtime whose images were only cleared because a health request failed.
TEST(ResourceScreenTest, CountsAndEmptyStatesClaimNothingOfListsNotReadSinceTheRuntimeCameUp) {
    using D = DashboardDestination;
    ModelHarness model(RuntimeState::offline("Docker socket is not responding."));
    DashboardWindow window(*model, model.defaults, DashboardScreens::placeholders());
    OverviewView overview(*model);
    ImagesView images(*model);
    const auto shown = [&] {
        ShownCounts counts;
        counts.subtitle = window.subtitle();
        for (D d : {D::containers, D::stacks, D::images, D::volumes, D::networks}) {
            counts.badges[d] = window.sidebar()->row(d)->badge();
        }
        for (std::size_t i = 0; i < 4; ++i) {
            counts.tiles << overview.metrics()[i]->valueLabel()->text();
        }
        counts.total = overview.totalLabel()->text();
        counts.overviewEmpty = overview.emptyView()->isHidden()
                                   ? QString()
                                   : overview.emptyView()->titleLabel()->text();
        counts.overviewLoading = overview.emptyView()->isLoading();
        counts.imagesEmpty = images.body()->emptyView()->titleLabel()->text();
        return counts;
    };
    const QString dash = QString::fromUtf8("\u2014");
    const std::map<D, QString> noBadges = {
        {D::containers, ""}, {D::stacks, ""}, {D::images, ""}, {D::volumes, ""}, {D::networks, ""}};
    const auto expectNothingCounted = [&](const ShownCounts& counts) {
        EXPECT_EQ(counts.badges, noBadges);
        EXPECT_EQ(counts.tiles, (QStringList{dash, dash, dash, dash}));
        EXPECT_EQ(counts.total, "");
        EXPECT_NE(counts.overviewEmpty, "No containers yet");
        EXPECT_NE(counts.imagesEmpty, "No images");
    };

    // Down: nothing is known of any list.
    {
        SCOPED_TRACE("runtime down");
        const ShownCounts down = shown();
        expectNothingCounted(down);
        EXPECT_EQ(down.subtitle, "");
        EXPECT_EQ(down.overviewEmpty, "Runtime unavailable");
        EXPECT_FALSE(down.overviewLoading);
    }

    // Up, every list request held: on its way.
    model->deriveRuntimeState(true);
    {
        SCOPED_TRACE("lists on their way");
        const ShownCounts loading = shown();
        expectNothingCounted(loading);
        EXPECT_EQ(loading.subtitle, QString::fromUtf8("Loading containers\u2026"));
        EXPECT_EQ(loading.overviewEmpty, QString::fromUtf8("Loading containers\u2026"));
        EXPECT_TRUE(loading.overviewLoading);
        EXPECT_EQ(loading.imagesEmpty, QString::fromUtf8("Loading images\u2026"));
        window.setSelection(D::stacks);
        EXPECT_EQ(window.subtitle(), QString::fromUtf8("Loading stacks\u2026"));
        window.setSelection(D::containers);
    }

    const std::string sevenImages = R"([{"Id":"i1"},{"Id":"i2"},{"Id":"i3"},{"Id":"i4"},
        {"Id":"i5"},{"Id":"i6"},{"Id":"i7"}])";
    const std::map<std::string, std::string> lists = {
        {"GET /images/json", sevenImages},
        {"GET /containers/json?all=1", R"([{"Id":"c1","Names":["/web"],"State":"running"}])"},
        {"GET /volumes", R"({"Volumes":[]})"},
        {"GET /networks", "[]"},
    };
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const std::string line = model.transport->waitForHeld();
        ASSERT_TRUE(lists.contains(line)) << line;
        model.transport->release(Reply::json(200, lists.at(line)));
    }
    ASSERT_TRUE(test::runUntil([&] { return model->unreadLists().empty(); }));
    {
        SCOPED_TRACE("lists read");
        const ShownCounts read = shown();
        EXPECT_EQ(read.subtitle, "1 of 1 running");
        EXPECT_EQ(read.badges, (std::map<D, QString>{{D::containers, "1/1"},
                                                     {D::stacks, "0"},
                                                     {D::images, "7"},
                                                     {D::volumes, "0"},
                                                     {D::networks, "0"}}));
        EXPECT_EQ(read.tiles, (QStringList{"1", "1", "7", "0"}));
        EXPECT_EQ(read.total, "1 total");
        EXPECT_EQ(read.overviewEmpty, "");
    }

    // A busy machine: the health request fails and the lists are cleared, while the runtime
    // still holds its seven images. Until it reads as down, the state is still up.
    model.transport->answer("GET /_ping", Reply::failure(UnixSocketError::timedOut()));
    std::optional<ShownCounts> whenCleared;
    QObject::connect(model.model.get(), &RuntimeViewModel::imagesChanged, [&] {
        if (!whenCleared && model->images().empty()) {
            whenCleared = shown();
        }
    });
    ASSERT_TRUE(test::finish(model->refresh()));
    ASSERT_TRUE(whenCleared);
    {
        SCOPED_TRACE("lists cleared, runtime still up");
        expectNothingCounted(*whenCleared);
        EXPECT_EQ(whenCleared->imagesEmpty, QString::fromUtf8("Loading images\u2026"));
    }
    {
        SCOPED_TRACE("lists cleared, runtime down");
        const ShownCounts after = shown();
        expectNothingCounted(after);
        EXPECT_EQ(after.imagesEmpty, "Runtime unavailable");
    }
}

} // namespace
} // namespace tidewell
