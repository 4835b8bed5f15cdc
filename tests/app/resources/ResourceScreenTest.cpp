#include "app/resources/ResourceScreen.h"

#include "app/resources/ContainersView.h"
#include "app/resources/ImagesView.h"
#include "app/resources/NetworksView.h"
#include "app/resources/ResourceBody.h"
#include "app/resources/VolumesView.h"
#include "app/shell/BusyIndicator.h"
#include "app/shell/EmptyResourceView.h"
#include "app/shell/LucideIcon.h"
#include "tests/app/support/FakeWorkspace.h"
#include "tests/app/support/ModelHarness.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <map>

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

} // namespace
} // namespace tidewell
