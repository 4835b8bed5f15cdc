#include "app/state/RuntimeViewModel.h"
#include "core/api/DockerAPIError.h"
#include "core/api/UnixSocketError.h"
#include "tests/app/support/ModelHarness.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using namespace std::chrono_literals;
using test::containerRecord;
using test::finish;
using test::ModelHarness;
using Reply = test::SteppedTransport::Reply;
using Timeout = DockerAPITransport::Timeout;

std::string listing(const std::vector<std::pair<std::string, std::string>>& containers) {
    std::string body = "[";
    for (const auto& [id, state] : containers) {
        if (body.size() > 1) {
            body += ',';
        }
        body.append(R"({"Id":")").append(id).append(R"(","Names":["/)").append(id);
        body.append(R"("],"State":")").append(state).append(R"("})");
    }
    return body + "]";
}

const std::string listLine = "GET /containers/json?all=1";

TEST(ContainerActionsTest, ToggleMarksTheContainerBusyUntilTheListIsReadAgain) {
    ModelHarness model;
    auto web = containerRecord("c1", "web", "exited");
    auto toggle = model->toggle(web);
    EXPECT_EQ(model.transport->waitForHeld(), "POST /containers/c1/start");
    EXPECT_EQ(model->containerMessage(), "Starting web\u2026");
    EXPECT_EQ(model->busyContainerIDs(), std::set<std::string>{"c1"});

    // A second toggle, or a removal, of the same container while it is busy does nothing.
    model->setContainerMessage("unchanged");
    auto again = model->toggle(web);
    auto removal = model->remove(web);
    EXPECT_TRUE(again.isReady());
    EXPECT_TRUE(removal.isReady());
    EXPECT_EQ(model->containerMessage(), "unchanged");

    model.transport->release(Reply::empty(204));
    EXPECT_EQ(model.transport->waitForHeld(), listLine);
    EXPECT_EQ(model->containerMessage(), "web is ready.");
    EXPECT_EQ(model->busyContainerIDs(), std::set<std::string>{"c1"});

    model.transport->release(Reply::json(200, listing({{"c1", "running"}})));
    ASSERT_TRUE(finish(toggle));
    EXPECT_TRUE(model->busyContainerIDs().empty());
    ASSERT_EQ(model->containers().size(), 1u);
    EXPECT_TRUE(model->containers()[0].isRunning());
    EXPECT_EQ(model.transport->requests(),
              (std::vector<std::string>{"POST /containers/c1/start", listLine}));

    // A running one is stopped.
    model.transport->answer(listLine, Reply::json(200, listing({{"c1", "exited"}})));
    auto stop = model->toggle(model->containers()[0]);
    EXPECT_EQ(model.transport->waitForHeld(), "POST /containers/c1/stop");
    EXPECT_EQ(model->containerMessage(), "Stopping c1\u2026");
    model.transport->release(Reply::empty(204));
    ASSERT_TRUE(finish(stop));
    EXPECT_EQ(model->containerMessage(), "c1 stopped.");
    EXPECT_FALSE(model->containers()[0].isRunning());
    // Starting and stopping may keep the engine busy long: both allow 120 s, a listing 5 s.
    EXPECT_EQ(model.transport->timeouts(), (std::vector<Timeout>{120s, 5s, 120s, 5s}));
}

TEST(ContainerActionsTest, RefusedWhileTheRuntimeCannotBeChanged) {
    for (const auto& state :
         {RuntimeState::offline("gone"), RuntimeState::starting(), RuntimeState::unknown(),
          RuntimeState::foreignBridge("/other.sock")}) {
        SCOPED_TRACE(state.rendering());
        ModelHarness model(state);
        auto web = containerRecord("c1", "web", "running");
        auto toggle = model->toggle(web);
        auto removal = model->remove(web);
        auto restart = model->restart(web);
        EXPECT_TRUE(toggle.isReady() && removal.isReady() && restart.isReady());
        EXPECT_FALSE(model->containerMessage());
        EXPECT_TRUE(model->busyContainerIDs().empty());

        auto run = model->run("localhost/busybox:latest");
        ASSERT_TRUE(finish(run));
        EXPECT_EQ(model->containerMessage(), "Start the runtime before launching a container.");
        EXPECT_FALSE(model->isRunningContainer());
        EXPECT_TRUE(model.transport->requests().empty());
    }
}

TEST(ContainerActionsTest, AFailedRemovalSaysWhyAndListsNothing) {
    ModelHarness model;
    model.transport->answer("DELETE /containers/c1?force=1",
                            Reply::json(409, R"({"message":"container is in use"})"));
    auto removal = model->remove(containerRecord("c1", "web", "running"));
    ASSERT_TRUE(finish(removal));
    EXPECT_EQ(model->containerMessage(),
              "Container action failed: " +
                  *DockerAPIError::httpStatus(409, "container is in use").description());
    EXPECT_TRUE(model->busyContainerIDs().empty());
    EXPECT_EQ(model.transport->requests(),
              std::vector<std::string>{"DELETE /containers/c1?force=1"});
    EXPECT_EQ(model.transport->timeouts(), std::vector<Timeout>{120s});
}

TEST(ContainerActionsTest, ListingsKeepWhatTheyHadWhenTheyFail) {
    ModelHarness model;
    model.transport->answer(listLine,
                            Reply::json(200, listing({{"a", "running"}, {"b", "exited"}})));
    model->setSelectedContainerID("b");
    ASSERT_TRUE(finish(model->refreshContainers()));
    EXPECT_EQ(model->containers().size(), 2u);
    EXPECT_EQ(model->selectedContainerID(), "b");

    model.transport->answer(listLine, Reply::json(500, R"({"message":"boom"})"));
    ASSERT_TRUE(finish(model->refreshContainers()));
    EXPECT_EQ(model->containers().size(), 2u);
    EXPECT_EQ(model->selectedContainerID(), "b");
    EXPECT_EQ(model->containersErrorMessage(),
              "Containers could not be listed: " +
                  *DockerAPIError::httpStatus(500, "boom").description());

    // The next good listing clears the error, and a selection whose container vanished.
    model.transport->answer(listLine, Reply::json(200, listing({{"a", "running"}})));
    ASSERT_TRUE(finish(model->refreshContainers()));
    EXPECT_FALSE(model->containersErrorMessage());
    EXPECT_FALSE(model->selectedContainerID());

    model.transport->answer("GET /images/json",
                            Reply::json(200, R"([{"Id":"sha256:1","RepoTags":["alpine:3"]}])"));
    ASSERT_TRUE(finish(model->refreshImages()));
    model.transport->answer("GET /images/json", Reply::failure(UnixSocketError::timedOut()));
    ASSERT_TRUE(finish(model->refreshImages()));
    EXPECT_EQ(model->images().size(), 1u);
    EXPECT_EQ(model->imagesErrorMessage(), "Images could not be listed: timedOut");
}

// The engine's order is kept by no screen: podman lists in no order at all, and the overview's
// recent containers are the first of the list.
TEST(ContainerActionsTest, TheListIsNewestFirstThenByName) {
    ModelHarness model;
    model.transport->answer(listLine,
                            Reply::json(200, R"([{"Id":"1","Names":["/old"],"Created":100},)"
                                             R"({"Id":"2","Names":["/undated"]},)"
                                             R"({"Id":"3","Names":["/web-b"],"Created":300},)"
                                             R"({"Id":"4","Names":["/mid"],"Created":200},)"
                                             R"({"Id":"5","Names":["/web-a"],"Created":300}])"));
    ASSERT_TRUE(finish(model->refreshContainers()));
    std::vector<std::string> names;
    for (const auto& container : model->containers()) {
        names.push_back(container.name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"web-a", "web-b", "mid", "old", "undated"}));
}

TEST(ContainerActionsTest, ANoticeFromAGoneModelIsNeverWritten) {
    ModelHarness model;
    auto toggle = model->toggle(containerRecord("c1", "web", "exited"));
    EXPECT_EQ(model.transport->waitForHeld(), "POST /containers/c1/start");
    model.model.reset();
    model.transport->release(Reply::empty(204));
    ASSERT_TRUE(finish(toggle));
    EXPECT_EQ(model.transport->requests().size(), 1u);
}

} // namespace
} // namespace tidewell
