// The container, image, volume, network, prune, log and disk-usage operations against the real
// engine. Every test names what it makes after itself and the process, since the tests of all
// programs share one engine and run at the same time; prunes, which would reach other tests'
// leftovers, and the disk usage, which other tests' removals upset, run on an engine of their
// own.
#include "core/api/DockerAPIClient.h"
#include "core/api/DockerAPIError.h"
#include "core/api/UnixSocketError.h"
#include "support/DockerAPIErrorOf.h"
#include "support/PrivateEngine.h"
#include "support/RealEngine.h"
#include "support/ScratchContainer.h"
#include "support/TemporaryDirectory.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tidewell {
namespace {

using namespace std::chrono_literals;
using testing::apiErrorOf;
using testing::RealEngine;
using testing::ScratchContainer;

std::string uniqueName(const std::string& what) {
    return "tw-ops-" + what + "-" + std::to_string(::getpid());
}

// A create body for the local image running `script` in its shell.
std::string shellContainer(const std::string& script, const std::string& extra = "") {
    json::Json body = {{"Image", RealEngine::image},
                       {"Cmd", {"sh", "-c", script}},
                       {"AttachStdout", true},
                       {"AttachStderr", true},
                       {"Tty", false}};
    if (!extra.empty()) {
        body.update(json::parse(extra));
    }
    return body.dump();
}

std::optional<DockerContainerSummary> findContainer(const std::vector<DockerContainerSummary>& list,
                                                    const std::string& id) {
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const DockerContainerSummary& c) { return c.id == id; });
    return found == list.end() ? std::nullopt : std::optional(*found);
}

class DockerOperationsEngineTest : public ::testing::Test {
protected:
    DockerAPIClient client{RealEngine::socketPath(), DockerRetryPolicy(3, 250ms)};
};

TEST_F(DockerOperationsEngineTest, ARunGivesTheExitCodeAndBothStreamsAndLeavesNothingBehind) {
    const DockerRunResult result = client.run(
        RealEngine::image, {"sh", "-c", "echo to-stdout; sleep 0.1; echo to-stderr >&2; exit 3"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, "to-stdout\nto-stderr\n");
    EXPECT_EQ(findContainer(client.listContainers(true), result.containerID), std::nullopt);
}

TEST_F(DockerOperationsEngineTest, ARunOfAMissingImageFailsWithTheEnginesMessage) {
    const DockerAPIError error =
        apiErrorOf([&] { client.run("localhost/tw-ops-no-such-image:1", {"true"}); });
    EXPECT_EQ(error.kind(), DockerAPIError::Kind::httpStatus);
    EXPECT_NE(error.message().find("tw-ops-no-such-image"), std::string::npos);
}

TEST_F(DockerOperationsEngineTest, AContainerStartsStopsRestartsShowsItsLogsAndIsRemoved) {
    // The shell ends at once on SIGTERM, so stopping takes no grace period.
    ScratchContainer container(client, uniqueName("life"),
                               shellContainer("trap 'exit 0' TERM; echo one; echo two; echo three; "
                                              "while true; do sleep 0.1; done"));
    const std::string& id = container.id();

    client.startContainer(id);
    const auto listed = findContainer(client.listContainers(true), id);
    ASSERT_TRUE(listed.has_value());
    EXPECT_TRUE(listed->isRunning());
    EXPECT_EQ(listed->name(), uniqueName("life"));
    EXPECT_TRUE(findContainer(client.listContainers(false), id).has_value());

    // The engine answers 304 for a container already running: the state asked for holds.
    EXPECT_NO_THROW(client.startContainer(id));
    EXPECT_TRUE(client.inspectContainer(id).isRunning);

    std::string tail;
    for (int attempt = 0; attempt < 100 && tail.find("three") == std::string::npos; ++attempt) {
        tail = client.containerLogs(id, 2);
    }
    EXPECT_EQ(tail, "two\nthree\n");
    EXPECT_EQ(client.containerLogs(id, std::nullopt), "one\ntwo\nthree\n");

    const DockerContainerDetail running = client.inspectContainer(id);
    EXPECT_EQ(running.name, uniqueName("life"));
    EXPECT_TRUE(running.isRunning);

    client.stopContainer(id);
    EXPECT_FALSE(client.inspectContainer(id).isRunning);
    EXPECT_NO_THROW(client.stopContainer(id)) << "already stopped";
    const auto stopped = findContainer(client.listContainers(true), id);
    ASSERT_TRUE(stopped.has_value());
    EXPECT_FALSE(stopped->isRunning());
    EXPECT_EQ(findContainer(client.listContainers(false), id), std::nullopt);

    client.restartContainer(id);
    EXPECT_TRUE(client.inspectContainer(id).isRunning);

    client.removeContainer(id, true);
    EXPECT_EQ(findContainer(client.listContainers(true), id), std::nullopt);
    EXPECT_EQ(apiErrorOf([&] { client.inspectContainer(id); }).statusCode(), 404);
}

// A listing may name a published range by its first port alone (podman's does); the container's
// inspection has each port. The container is only created: nothing binds the host's ports.
TEST_F(DockerOperationsEngineTest, AContainersInspectionHasEveryPortOfAPublishedRange) {
    json::Json bindings = json::Json::object();
    for (int i = 0; i < 10; ++i) {
        bindings[std::to_string(9000 + i) + "/tcp"] = {{{"HostPort", std::to_string(19000 + i)}}};
    }
    const ScratchContainer container(
        client, uniqueName("ports"),
        shellContainer("true", json::Json{{"HostConfig", {{"PortBindings", bindings}}}}.dump()));
    const auto listed = findContainer(client.listContainers(true), container.id());
    ASSERT_TRUE(listed.has_value());

    const auto inspected = client.inspectContainer(container.id()).ports;
    ASSERT_TRUE(inspected.has_value());
    std::vector<std::string> summaries;
    for (const DockerPort& port : allPorts(inspected, listed->ports)) {
        summaries.push_back(port.summary());
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        expected.push_back(std::to_string(19000 + i) + "->" + std::to_string(9000 + i) + "/tcp");
    }
    EXPECT_EQ(summaries, expected);
}

TEST_F(DockerOperationsEngineTest, VolumesAreCreatedListedAndRemovedAndRefusalsReachTheCaller) {
    const std::string name = uniqueName("vol");
    const DockerVolumeSummary created = client.createVolume(name);
    EXPECT_EQ(created.name, name);
    EXPECT_EQ(created.driver, "local");
    const auto volumes = client.listVolumes();
    EXPECT_TRUE(std::any_of(volumes.begin(), volumes.end(),
                            [&](const DockerVolumeSummary& v) { return v.name == name; }));

    // A name the engine refuses: its own message comes through.
    const DockerAPIError refused = apiErrorOf([&] { client.createVolume("bad/name"); });
    EXPECT_EQ(refused.kind(), DockerAPIError::Kind::httpStatus);
    EXPECT_NE(refused.message().find("names must match"), std::string::npos) << refused.message();

    // A volume in use.
    {
        ScratchContainer user(
            client, uniqueName("vol-user"),
            shellContainer("true", R"({"HostConfig":{"Binds":[")" + name + R"(:/data"]}})"));
        const DockerAPIError inUse = apiErrorOf([&] { client.removeVolume(name, false); });
        EXPECT_EQ(inUse.statusCode(), 409);
        EXPECT_NE(inUse.message().find("is being used"), std::string::npos) << inUse.message();
    }

    client.removeVolume(name, false);
    const auto after = client.listVolumes();
    EXPECT_TRUE(std::none_of(after.begin(), after.end(),
                             [&](const DockerVolumeSummary& v) { return v.name == name; }));
    EXPECT_EQ(apiErrorOf([&] { client.removeVolume(name, false); }).statusCode(), 404);
}

TEST_F(DockerOperationsEngineTest, NetworksAreCreatedWithASubnetListedAndRemoved) {
    const std::string name = uniqueName("net");
    const std::string id = client.createNetwork(name);
    EXPECT_FALSE(id.empty());

    const auto networks = client.listNetworks();
    const auto found = std::find_if(networks.begin(), networks.end(),
                                    [&](const DockerNetworkSummary& n) { return n.id == id; });
    ASSERT_NE(found, networks.end());
    EXPECT_EQ(found->name, name);
    ASSERT_TRUE(found->subnet().has_value());
    ASSERT_TRUE(found->gateway().has_value());
    EXPECT_NE(found->subnet()->find('/'), std::string::npos) << *found->subnet();
    // The gateway lies in the subnet: they share the first three parts of a /24.
    EXPECT_EQ(found->gateway()->substr(0, found->gateway()->rfind('.')),
              found->subnet()->substr(0, found->subnet()->rfind('.')));
    const auto bridge =
        std::find_if(networks.begin(), networks.end(),
                     [](const DockerNetworkSummary& n) { return n.name == "bridge"; });
    ASSERT_NE(bridge, networks.end());
    // Each test engine gets a default network of its own (scripts/engine.sh), listed as "bridge".
    ASSERT_TRUE(bridge->subnet().has_value());
    EXPECT_TRUE(bridge->subnet()->starts_with("10.213.") && bridge->subnet()->ends_with(".0/24"))
        << *bridge->subnet();

    client.removeNetwork(id);
    const auto after = client.listNetworks();
    EXPECT_TRUE(std::none_of(after.begin(), after.end(),
                             [&](const DockerNetworkSummary& n) { return n.id == id; }));
}

TEST_F(DockerOperationsEngineTest, TheLocalImageIsInspectedAndACopyOfItRemoved) {
    // The reference goes into the path encoded ("/" and ":" escaped), which the engine accepts.
    const DockerImageDetail detail = client.inspectImage(RealEngine::image);
    EXPECT_EQ(detail.operatingSystem, "linux");
    EXPECT_TRUE(detail.architecture.has_value());

    const std::string copy = "localhost/" + uniqueName("copy") + ":1";
    client.request("POST",
                   "/images/" + DockerAPIClient::pathEncoded(RealEngine::image) + "/tag?repo=" +
                       DockerAPIClient::pathEncoded("localhost/" + uniqueName("copy")) + "&tag=1",
                   std::nullopt, 30s);
    EXPECT_EQ(client.inspectImage(copy), detail);
    client.removeImage(copy, false);
    EXPECT_EQ(apiErrorOf([&] { client.inspectImage(copy); }).statusCode(), 404);
    EXPECT_EQ(client.inspectImage(RealEngine::image), detail);
}

TEST_F(DockerOperationsEngineTest, APullThatCannotReachItsRegistryFailsWithTheStreamsError) {
    // The engine answers 200 and reports the failure inside its progress stream.
    const DockerAPIError error =
        apiErrorOf([&] { client.pullImage("tidewell-registry.invalid/app:1"); });
    EXPECT_EQ(error.kind(), DockerAPIError::Kind::remoteFailure);
    EXPECT_NE(error.message().find("tidewell-registry.invalid"), std::string::npos)
        << error.message();
}

// podman measures every image, container and volume to answer, which can outlast the 5-second
// time-out on a machine busy with builds; that is the engine's slowness, not the client's fault,
// so a time-out is tried again.
DockerDiskUsage measuredDiskUsage(const DockerAPIClient& client) {
    for (int attempt = 0;; ++attempt) {
        try {
            return client.diskUsage();
        } catch (const UnixSocketError& error) {
            if (error != UnixSocketError::timedOut() || attempt == 2) {
                throw;
            }
        }
    }
}

// Disk usage is measured on an engine of its own: podman fails a whole disk-usage answer when a
// container it listed is removed (by another test) before it asked for that container's state.
TEST(DockerDiskUsageEngineTest, DiskUsageCountsTheLocalImageAndWhatWasMade) {
    const testing::PrivateEngine engine;
    const DockerAPIClient client(engine.socketPath(), DockerRetryPolicy(3, 250ms));
    ScratchContainer container(client, "tw-df-container",
                               shellContainer("true", R"({"HostConfig":{"NetworkMode":"none"}})"));
    client.createVolume("tw-df-volume");

    const DockerDiskUsage usage = measuredDiskUsage(client);
    EXPECT_TRUE(usage.layersSize.has_value());
    ASSERT_EQ(usage.images.size(), 1u);
    EXPECT_GT(usage.images[0].size.value_or(0), 0);
    ASSERT_EQ(usage.containers.size(), 1u);
    EXPECT_EQ(usage.containers[0].id, container.id());
    ASSERT_EQ(usage.volumes.size(), 1u);
    EXPECT_EQ(usage.volumes[0].name, "tw-df-volume");
}

// podman reports no layer size and lists the image once for each of its tags: the image storage
// is then the image's own size, counted once.
TEST(DockerDiskUsageEngineTest, ImageStorageCountsATaggedImageOnce) {
    const testing::PrivateEngine engine;
    const DockerAPIClient client(engine.socketPath(), DockerRetryPolicy(3, 250ms));
    for (const char* tag : {"a", "b"}) {
        client.request("POST",
                       "/images/" + DockerAPIClient::pathEncoded(RealEngine::image) +
                           "/tag?repo=localhost%2Ftw-df-copy&tag=" + tag,
                       std::nullopt, 30s);
    }
    const std::vector<DockerImageSummary> images = client.listImages();
    ASSERT_EQ(images.size(), 1u);
    ASSERT_GT(images[0].size.value_or(0), 0);

    const DockerDiskUsage usage = measuredDiskUsage(client);
    EXPECT_EQ(usage.layersSize.value_or(0), 0);
    EXPECT_EQ(usage.images.size(), 3u);
    EXPECT_EQ(usage.imageStorageSize(), images[0].size);
}

// Images made from one base each hold the base in their size; the disk holds it once.
TEST(DockerDiskUsageEngineTest, ImageStorageCountsASharedBaseOnce) {
    const testing::PrivateEngine engine;
    const DockerAPIClient client(engine.socketPath(), DockerRetryPolicy(3, 250ms));
    for (const std::string n : {"1", "2", "3"}) {
        ScratchContainer container(
            client, "tw-df-layer-" + n,
            shellContainer("echo " + n + " > /made", R"({"HostConfig":{"NetworkMode":"none"}})"));
        client.startContainer(container.id());
        client.request("POST", "/containers/" + container.id() + "/wait", std::nullopt,
                       std::nullopt);
        client.request("POST",
                       "/commit?container=" + container.id() +
                           "&repo=localhost%2Ftw-df-layer&tag=" + n,
                       std::string("{}"), 60s);
    }
    const DockerDiskUsage usage = measuredDiskUsage(client);
    ASSERT_EQ(usage.images.size(), 4u);
    std::int64_t base = 0;
    std::int64_t sum = 0;
    for (const DockerImageSummary& image : usage.images) {
        base = std::max(base, image.size.value_or(0));
        sum += image.size.value_or(0);
    }
    ASSERT_GT(base, 1'000'000);
    // Each image made adds a few kilobytes to the base.
    const std::int64_t storage = usage.imageStorageSize().value_or(0);
    EXPECT_GE(storage, base) << sum;
    EXPECT_LT(storage, base + 100'000) << sum;
}

TEST(DockerPruneEngineTest, PrunesReportWhatTheyRemoved) {
    const testing::PrivateEngine engine;
    const DockerAPIClient client(engine.socketPath(), DockerRetryPolicy(3, 250ms));

    // Without a network, so that this engine's containers touch no bridge of the shared one.
    ScratchContainer exited(client, "tw-prune-exited",
                            shellContainer("true", R"({"HostConfig":{"NetworkMode":"none"}})"));
    client.startContainer(exited.id());
    client.request("POST", "/containers/" + exited.id() + "/wait", std::nullopt, std::nullopt);
    const DockerPruneResult containers = client.pruneContainers();
    EXPECT_EQ(containers.deleted, std::vector<std::string>{exited.id()});
    EXPECT_GE(containers.spaceReclaimed, 0);

    client.createVolume("tw-prune-volume");
    const DockerPruneResult volumes = client.pruneVolumes();
    EXPECT_EQ(volumes.deleted, std::vector<std::string>{"tw-prune-volume"});
    EXPECT_TRUE(client.listVolumes().empty());

    // The only image is tagged, so an image prune removes nothing and keeps it.
    EXPECT_EQ(client.pruneImages(), (DockerPruneResult{0, {}}));
    EXPECT_EQ(client.listImages().size(), 1u);
}

} // namespace
} // namespace tidewell
