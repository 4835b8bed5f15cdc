#include "app/state/RuntimeViewModel.h"
#include "core/api/DockerAPIError.h"
#include "core/api/UnixSocketError.h"
#include "core/runtime/NetworkRemovalWedged.h"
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

// Records filled member by member: designated initialisers would leave the other members
// without initialisers, which the build warns about.
DockerImageSummary imageRecord(std::string id,
                               std::optional<std::vector<std::string>> tags = std::nullopt) {
    DockerImageSummary record;
    record.id = std::move(id);
    record.repositoryTags = std::move(tags);
    return record;
}

DockerVolumeSummary volumeRecord(std::string name) {
    DockerVolumeSummary record;
    record.name = std::move(name);
    return record;
}

DockerNetworkSummary networkRecord(std::string id, std::string name) {
    DockerNetworkSummary record;
    record.id = std::move(id);
    record.name = std::move(name);
    return record;
}

const std::string diskUsageLine = "GET /system/df";
const std::string emptyDiskUsage = R"({"LayersSize":0,"Images":[],"Containers":[],"Volumes":[]})";

TEST(ResourceActionsTest, APullTakesTheOneSlotAndReportsItsLastStatus) {
    ModelHarness model;
    model->setResourceMessage("before");
    auto blank = model->pull("   ");
    EXPECT_TRUE(blank.isReady());
    EXPECT_EQ(model->resourceMessage(), "before");
    EXPECT_FALSE(model->busyResource());

    model.transport->answer("GET /images/json", Reply::json(200, "[]"));
    model->setDiskUsage(DockerDiskUsage{});
    auto pull = model->pull(" alpine \n");
    EXPECT_EQ(model.transport->waitForHeld(), "POST /images/create?fromImage=alpine&tag=latest");
    EXPECT_EQ(model->busyResource(), "alpine");
    EXPECT_EQ(model->resourceMessage(), "Pulling alpine\u2026");
    // A pull lasts as long as the download: no time-out.
    EXPECT_EQ(model.transport->timeouts(), std::vector<Timeout>{std::nullopt});

    // One slot for every resource action: nothing else starts, and nothing says so.
    auto volume = model->createVolume("data");
    auto prune = model->pruneSystem();
    EXPECT_TRUE(volume.isReady() && prune.isReady());
    EXPECT_EQ(model->resourceMessage(), "Pulling alpine\u2026");

    model.transport->release(Reply::json(
        200,
        R"({"status":"Pulling from library/alpine"}{"progress":"[==>  ]"}{"status":"Downloaded newer image for alpine:latest"})"));
    // The disk usage that follows fails: the old value goes without a word.
    EXPECT_EQ(model.transport->waitForHeld(), diskUsageLine);
    EXPECT_EQ(model->busyResource(), "alpine");
    model.transport->release(Reply::json(500, R"({"message":"no"})"));
    ASSERT_TRUE(finish(pull));
    EXPECT_EQ(model->resourceMessage(), "alpine: Downloaded newer image for alpine:latest");
    EXPECT_FALSE(model->diskUsage());
    EXPECT_FALSE(model->busyResource());

    model.transport->answer(diskUsageLine, Reply::json(200, emptyDiskUsage));
    model.transport->answer("POST /images/create?fromImage=alpine&tag=latest",
                            Reply::json(200, R"({"id":"x","progress":"1/2"})"));
    ASSERT_TRUE(finish(model->pull("alpine")));
    EXPECT_EQ(model->resourceMessage(), "alpine: Pull complete");
    EXPECT_TRUE(model->diskUsage());
}

TEST(ResourceActionsTest, RefusedWhileTheRuntimeCannotBeChanged) {
    for (const auto& state : {RuntimeState::offline("gone"), RuntimeState::starting(),
                              RuntimeState::unknown(), RuntimeState::foreignBridge("/x.sock")}) {
        SCOPED_TRACE(state.rendering());
        ModelHarness model(state);
        const DockerImageSummary image = imageRecord("sha256:1");
        const DockerVolumeSummary volume = volumeRecord("data");
        const DockerNetworkSummary network = networkRecord("n1", "backend");
        const std::vector<QCoro::Task<>> tasks = [&] {
            std::vector<QCoro::Task<>> all;
            all.push_back(model->pull("alpine"));
            all.push_back(model->pruneSystem());
            all.push_back(model->pruneUnusedVolumes());
            all.push_back(model->remove(image));
            all.push_back(model->createVolume("data"));
            all.push_back(model->remove(volume));
            all.push_back(model->createNetwork("backend"));
            all.push_back(model->remove(network));
            all.push_back(
                model->start(ContainerGroup{std::nullopt, {containerRecord("a", "a", "exited")}}));
            all.push_back(
                model->stop(ContainerGroup{std::nullopt, {containerRecord("a", "a", "running")}}));
            return all;
        }();
        for (const auto& task : tasks) {
            EXPECT_TRUE(task.isReady());
        }
        EXPECT_FALSE(model->resourceMessage());
        EXPECT_FALSE(model->busyResource());
        EXPECT_TRUE(model.transport->requests().empty());
    }
}

TEST(ResourceActionsTest, LogsNeedOnlyAHealthyRuntime) {
    const std::string logsLine = "GET /containers/c1/logs?stdout=1&stderr=1&tail=500";
    for (const auto& state : {RuntimeState::running(), RuntimeState::foreignBridge("/x.sock"),
                              RuntimeState::detached("/gone")}) {
        SCOPED_TRACE(state.rendering());
        ModelHarness model(state);
        model.transport->answer(logsLine, Reply::json(200, ""));
        model->setContainerMessage("before");
        std::vector<std::string> messages;
        QObject::connect(model.model.get(), &RuntimeViewModel::containerMessageChanged,
                         [&] { messages.push_back(model->containerMessage().value_or("")); });
        ASSERT_TRUE(finish(model->showLogs(containerRecord("c1", "c1", "running"))));
        EXPECT_EQ(model->logsContainerName(), "c1");
        EXPECT_EQ(model->logs(), "No log output.");
        EXPECT_FALSE(model->containerMessage());
        EXPECT_EQ(messages, (std::vector<std::string>{"Reading logs from c1\u2026", ""}));
        // A read of the logs has 120 s: an engine that hangs or drips can't keep it open.
        EXPECT_EQ(model.transport->timeouts(), std::vector<Timeout>{std::chrono::seconds(120)});
    }

    ModelHarness offline(RuntimeState::offline("gone"));
    offline.transport->answer(logsLine, Reply::json(200, "hello\n"));
    ASSERT_TRUE(finish(offline->showLogs(containerRecord("c1", "c1", "running"))));
    EXPECT_FALSE(offline->logs());
    // The inspector's tab reads logs whatever the state, and turns failures into its text.
    EXPECT_EQ(QCoro::waitFor(offline->inlineLogs(containerRecord("c1", "c1", "running"))),
              "hello\n");
    offline.transport->answer(logsLine, Reply::failure(UnixSocketError::timedOut()));
    EXPECT_EQ(QCoro::waitFor(offline->inlineLogs(containerRecord("c1", "c1", "running"))),
              "Logs could not be read: timedOut");
    offline.transport->answer(logsLine, Reply::json(200, ""));
    EXPECT_EQ(QCoro::waitFor(offline->inlineLogs(containerRecord("c1", "c1", "running"))),
              "No log output.");
    EXPECT_FALSE(offline->containerMessage());
}

TEST(ResourceActionsTest, GroupsStopAtTheFirstFailure) {
    ModelHarness model;
    const std::vector<DockerContainerSummary> members{containerRecord("a", "a", "running"),
                                                      containerRecord("b", "b", "running"),
                                                      containerRecord("c", "c", "running")};
    model.transport->answer("POST /containers/a/stop", Reply::empty(204));
    model.transport->answer("POST /containers/b/stop",
                            Reply::json(500, R"({"message":"cannot stop"})"));
    ASSERT_TRUE(finish(model->stop(ContainerGroup{"shop", members})));
    EXPECT_EQ(model->resourceMessage(),
              "Action failed: " + *DockerAPIError::httpStatus(500, "cannot stop").description());
    EXPECT_EQ(model.transport->requests(),
              (std::vector<std::string>{"POST /containers/a/stop", "POST /containers/b/stop"}));
    EXPECT_EQ(model.transport->timeouts(), (std::vector<Timeout>{120s, 120s}));
    EXPECT_FALSE(model->busyResource());

    // Starting a group that already runs asks the engine for nothing but the list.
    model.transport->answer("GET /containers/json?all=1", Reply::json(200, "[]"));
    std::vector<std::string> messages;
    QObject::connect(model.model.get(), &RuntimeViewModel::resourceMessageChanged,
                     [&] { messages.push_back(model->resourceMessage().value_or("")); });
    auto start = model->start(ContainerGroup{std::nullopt, members});
    EXPECT_EQ(model->busyResource(), "__standalone");
    ASSERT_TRUE(finish(start));
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Starting Standalone\u2026", "Started Standalone."}));
    EXPECT_EQ(model.transport->requests().back(), "GET /containers/json?all=1");
    EXPECT_EQ(model.transport->requests().size(), 3u);

    // A stop that goes through names the group while it runs and when it is done.
    messages.clear();
    model.transport->answer("POST /containers/b/stop", Reply::empty(204));
    model.transport->answer("POST /containers/c/stop", Reply::empty(204));
    ASSERT_TRUE(finish(model->stop(ContainerGroup{"shop", members})));
    EXPECT_EQ(messages, (std::vector<std::string>{"Stopping shop\u2026", "Stopped shop."}));
    EXPECT_EQ(model.transport->requests().size(), 7u);
    const auto timeouts = model.transport->timeouts();
    EXPECT_EQ(std::vector<Timeout>(timeouts.begin() + 3, timeouts.end()),
              (std::vector<Timeout>{120s, 120s, 120s, 5s}));
}

TEST(ResourceActionsTest, PrunesSayWhatTheyRemoved) {
    ModelHarness model;
    model.transport->answer("GET /containers/json?all=1", Reply::json(200, "[]"));
    model.transport->answer("GET /images/json", Reply::json(200, "[]"));
    model.transport->answer("GET /volumes", Reply::json(200, R"({"Volumes":[]})"));
    model.transport->answer(diskUsageLine, Reply::json(200, emptyDiskUsage));

    model.transport->answer(
        "POST /containers/prune",
        Reply::json(200, R"({"ContainersDeleted":["a","b","c"],"SpaceReclaimed":1000})"));
    model.transport->answer("POST /images/prune",
                            Reply::json(200, R"({"ImagesDeleted":null,"SpaceReclaimed":2500})"));
    ASSERT_TRUE(finish(model->pruneSystem()));
    EXPECT_EQ(model->resourceMessage(), "Removed 3 stopped containers, reclaimed 3.5 kB.");
    EXPECT_EQ(model.transport->requests(),
              (std::vector<std::string>{"POST /containers/prune", "POST /images/prune",
                                        "GET /containers/json?all=1", "GET /images/json",
                                        diskUsageLine}));

    model.transport->answer("POST /containers/prune", Reply::json(200, "{}"));
    model.transport->answer("POST /images/prune", Reply::json(200, "{}"));
    ASSERT_TRUE(finish(model->pruneSystem()));
    EXPECT_EQ(model->resourceMessage(), "Removed 0 stopped containers, reclaimed 0 B.");

    model.transport->answer("POST /volumes/prune",
                            Reply::json(200, R"({"VolumesDeleted":["a","b"],"SpaceReclaimed":9})"));
    ASSERT_TRUE(finish(model->pruneUnusedVolumes()));
    EXPECT_EQ(model->resourceMessage(), "Removed a, b.");
    model.transport->answer("POST /volumes/prune", Reply::json(200, R"({"VolumesDeleted":[]})"));
    ASSERT_TRUE(finish(model->pruneUnusedVolumes()));
    EXPECT_EQ(model->resourceMessage(), "No unused volumes to remove.");

    // A failed prune re-lists nothing.
    const auto before = model.transport->requests().size();
    model.transport->answer("POST /volumes/prune", Reply::json(500, R"({"message":"busy"})"));
    ASSERT_TRUE(finish(model->pruneUnusedVolumes()));
    EXPECT_EQ(model.transport->requests().size(), before + 1);
    EXPECT_EQ(model->resourceMessage(),
              "Action failed: " + *DockerAPIError::httpStatus(500, "busy").description());
}

TEST(ResourceActionsTest, ImagesAreRemovedByTheirFirstTagOrTheirId) {
    ModelHarness model;
    model.transport->answer("GET /images/json", Reply::json(200, "[]"));
    model.transport->answer(diskUsageLine, Reply::json(200, emptyDiskUsage));
    const DockerImageSummary tagged =
        imageRecord("sha256:1", std::vector<std::string>{"web:1", "web:latest"});
    auto removal = model->remove(tagged);
    EXPECT_EQ(model.transport->waitForHeld(), "DELETE /images/web%3A1?force=0");
    EXPECT_EQ(model->busyResource(), "sha256:1");
    EXPECT_EQ(model->resourceMessage(), "Removing web:1\u2026");
    model.transport->release(Reply::json(200, "[]"));
    ASSERT_TRUE(finish(removal));
    EXPECT_EQ(model->resourceMessage(), "Removed web:1.");

    const DockerImageSummary untagged = imageRecord("sha256:2", std::vector<std::string>{});
    auto second = model->remove(untagged);
    EXPECT_EQ(model.transport->waitForHeld(), "DELETE /images/sha256%3A2?force=0");
    EXPECT_EQ(model->busyResource(), "sha256:2");
    model.transport->release(Reply::json(200, "[]"));
    ASSERT_TRUE(finish(second));
    EXPECT_EQ(model->resourceMessage(), "Removed sha256:2.");
}

// A failed removal is not taken at its word: a fresh listing says whether the image went, and the
// list is read again in every case.
TEST(ResourceActionsTest, AnImageRemovalReportsWhatTheListingShows) {
    const std::string deleteLine = "DELETE /images/web%3A1?force=0";
    const std::string stillThere = R"([{"Id":"sha256:1","RepoTags":["web:1","web:latest"]}])";
    const std::string tagGone = R"([{"Id":"sha256:1","RepoTags":["web:latest"]}])";
    struct Case {
        const char* what;
        Reply answer;
        std::string listing;
        std::string message;
    };
    const std::vector<Case> cases{
        {"outlasted its time-out, then went", Reply::failure(UnixSocketError::timedOut()), tagGone,
         "Removed web:1."},
        {"outlasted its time-out and is still there", Reply::failure(UnixSocketError::timedOut()),
         stillThere, "Action failed: timedOut"},
        {"was removed elsewhere", Reply::json(404, R"({"message":"image not known"})"), tagGone,
         "web:1 was already removed."},
        {"failed", Reply::json(500, R"({"message":"storage is busy"})"), stillThere,
         "Action failed: storage is busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelHarness model;
        model.transport->answer(deleteLine, c.answer);
        model.transport->answer("GET /images/json", Reply::json(200, c.listing));
        model.transport->answer(diskUsageLine, Reply::json(200, emptyDiskUsage));
        ASSERT_TRUE(finish(model->remove(
            imageRecord("sha256:1", std::vector<std::string>{"web:1", "web:latest"}))));
        EXPECT_EQ(model->resourceMessage(), c.message);
        const bool removed = c.listing == tagGone;
        std::vector<std::string> expected{deleteLine, "GET /images/json", "GET /images/json"};
        if (removed) {
            expected.push_back(diskUsageLine);
        }
        EXPECT_EQ(model.transport->requests(), expected);
        ASSERT_EQ(model->images().size(), 1u);
        EXPECT_EQ(model->images()[0].repositoryTags->size(), removed ? 1u : 2u);
        EXPECT_FALSE(model->busyResource());
    }
}

// podman's refusal names one container by id, or none; the message names every container of the
// image, and nothing is removed.
TEST(ResourceActionsTest, AnImageInUseIsKeptAndItsContainersAreNamed) {
    const std::string reason =
        "image localhost/web:1 is in use: image used by 1f23: image is in use by a container";
    const std::string containers =
        R"([{"Id":"1f23","Names":["/stopped"],"ImageID":"sha256:1","State":"exited"},)"
        R"({"Id":"9a8b","Names":["/other"],"ImageID":"sha256:2","State":"running"},)"
        R"({"Id":"7c6d","Names":["/runner"],"Image":"localhost/web:1","State":"running"}])";
    struct Case {
        const char* what;
        Reply listing;
        std::string message;
    };
    const std::vector<Case> cases{
        {"listed", Reply::json(200, containers),
         "Action failed: " + reason + ". Containers using it: stopped, runner."},
        {"listing failed", Reply::json(500, R"({"message":"no"})"), "Action failed: " + reason},
        {"none found", Reply::json(200, "[]"), "Action failed: " + reason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelHarness model;
        model.transport->answer("DELETE /images/localhost%2Fweb%3A1?force=0",
                                Reply::json(409, R"({"message":")" + reason + R"("})"));
        model.transport->answer(
            "GET /images/json",
            Reply::json(200, R"([{"Id":"sha256:1","RepoTags":["localhost/web:1"]}])"));
        model.transport->answer("GET /containers/json?all=1", c.listing);
        ASSERT_TRUE(finish(
            model->remove(imageRecord("sha256:1", std::vector<std::string>{"localhost/web:1"}))));
        EXPECT_EQ(model->resourceMessage(), c.message);
        EXPECT_EQ(model.transport->requests(),
                  (std::vector<std::string>{"DELETE /images/localhost%2Fweb%3A1?force=0",
                                            "GET /images/json", "GET /containers/json?all=1",
                                            "GET /images/json"}));
        EXPECT_EQ(model->images().size(), 1u);
    }
}

TEST(ResourceActionsTest, ImageDetailsAreAskedForOnceTheyExist) {
    ModelHarness model;
    const DockerImageSummary untagged = imageRecord("sha256:2");
    ASSERT_TRUE(finish(model->loadImageDetail(untagged)));
    ASSERT_TRUE(finish(model->loadImageDetail(untagged)));
    EXPECT_TRUE(model.transport->requests().empty());
    ASSERT_TRUE(model->imageDetails().contains("sha256:2"));
    EXPECT_FALSE(model->imageDetails().at("sha256:2"));

    const DockerImageSummary tagged = imageRecord("sha256:1", std::vector<std::string>{"web:1"});
    const std::string inspect = "GET /images/web%3A1/json";
    model.transport->answer(inspect, Reply::json(404, R"({"message":"no such image"})"));
    ASSERT_TRUE(finish(model->loadImageDetail(tagged)));
    EXPECT_FALSE(model->imageDetails().contains("sha256:1"));
    model.transport->answer(inspect, Reply::json(200, R"({"Architecture":"amd64","Os":"linux"})"));
    ASSERT_TRUE(finish(model->loadImageDetail(tagged)));
    ASSERT_TRUE(finish(model->loadImageDetail(tagged)));
    EXPECT_EQ(model.transport->requests(), (std::vector<std::string>{inspect, inspect}));
    ASSERT_TRUE(model->imageDetails().at("sha256:1"));
    EXPECT_EQ(model->imageDetails().at("sha256:1")->architecture, "amd64");
}

TEST(ResourceActionsTest, VolumesAndNetworksAreRemovedWithTheExactRequest) {
    ModelHarness model;
    model.transport->answer("GET /volumes", Reply::json(200, R"({"Volumes":[]})"));
    model.transport->answer("GET /networks", Reply::json(200, "[]"));

    // Not forced: the request carries no query at all.
    auto volume = model->remove(volumeRecord("my data"));
    EXPECT_EQ(model.transport->waitForHeld(), "DELETE /volumes/my%20data");
    EXPECT_EQ(model->busyResource(), "my data");
    EXPECT_EQ(model->resourceMessage(), "Removing volume my data\u2026");
    model.transport->release(Reply::empty(204));
    ASSERT_TRUE(finish(volume));
    EXPECT_EQ(model->resourceMessage(), "Removed volume my data.");

    auto network = model->remove(networkRecord("n1", "backend"));
    EXPECT_EQ(model.transport->waitForHeld(), "DELETE /networks/n1");
    EXPECT_EQ(model->busyResource(), "n1");
    EXPECT_EQ(model->resourceMessage(), "Removing network backend\u2026");
    model.transport->release(Reply::empty(204));
    ASSERT_TRUE(finish(network));
    EXPECT_EQ(model->resourceMessage(), "Removed network backend.");
    EXPECT_FALSE(model->busyResource());

    EXPECT_EQ(model.transport->requests(),
              (std::vector<std::string>{"DELETE /volumes/my%20data", "GET /volumes",
                                        "DELETE /networks/n1", "GET /networks"}));
    EXPECT_EQ(model.transport->timeouts(), (std::vector<Timeout>{5s, 5s, 120s, 5s}));
}

TEST(ResourceActionsTest, AWedgedNetworkRemovalIsNamed) {
    ModelHarness model;
    const DockerNetworkSummary network = networkRecord("n1", "backend");
    model.transport->answer("DELETE /networks/n1", Reply::failure(UnixSocketError::timedOut()));
    ASSERT_TRUE(finish(model->remove(network)));
    EXPECT_EQ(model->resourceMessage(),
              "Action failed: " + *NetworkRemovalWedged("backend").description());
    // The wedge is told apart only after the engine had all of its 120 s.
    EXPECT_EQ(model.transport->timeouts(), std::vector<Timeout>{120s});

    model.transport->answer("DELETE /networks/n1",
                            Reply::json(403, R"({"message":"network is pre-defined"})"));
    ASSERT_TRUE(finish(model->remove(network)));
    EXPECT_EQ(model->resourceMessage(),
              "Action failed: " +
                  *DockerAPIError::httpStatus(403, "network is pre-defined").description());
    EXPECT_FALSE(model->busyResource());
}

TEST(ResourceActionsTest, VolumeAndNetworkListsKeepTheirLastGoodValue) {
    ModelHarness model;
    model.transport->answer("GET /volumes", Reply::json(200, R"({"Volumes":[{"Name":"data"}]})"));
    model.transport->answer("POST /volumes/create", Reply::json(201, R"({"Name":"data"})"));
    ASSERT_TRUE(finish(model->createVolume("  data ")));
    EXPECT_EQ(model.transport->requests().front(), "POST /volumes/create");
    EXPECT_NE(model.transport->lastRequest("POST /volumes/create").find(R"("Name":"data")"),
              std::string::npos);
    EXPECT_EQ(model->resourceMessage(), "Created volume data.");
    ASSERT_EQ(model->volumes().size(), 1u);

    model.transport->answer("GET /volumes",
                            Reply::failure(UnixSocketError::systemCallFailed(ECONNREFUSED)));
    ASSERT_TRUE(finish(model->refreshVolumes()));
    EXPECT_EQ(model->volumes().size(), 1u);
    EXPECT_EQ(model->volumesErrorMessage(),
              "Volumes could not be listed: " +
                  UnixSocketError::systemCallFailed(ECONNREFUSED).rendering());
    model.transport->answer("GET /volumes", Reply::json(200, R"({"Volumes":[]})"));
    ASSERT_TRUE(finish(model->refreshVolumes()));
    EXPECT_FALSE(model->volumesErrorMessage());
    EXPECT_TRUE(model->volumes().empty());

    model.transport->answer("GET /networks", Reply::json(500, R"({"message":"x"})"));
    ASSERT_TRUE(finish(model->refreshNetworks()));
    EXPECT_EQ(model->networksErrorMessage(),
              "Networks could not be listed: " +
                  *DockerAPIError::httpStatus(500, "x").description());
}

} // namespace
} // namespace tidewell
