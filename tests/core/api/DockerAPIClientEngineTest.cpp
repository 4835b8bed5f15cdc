#include "core/api/DockerAPIClient.h"
#include "core/api/DockerAPIError.h"
#include "core/api/DockerContainerSummary.h"
#include "core/api/DockerImageSummary.h"
#include "core/api/ResourceIdentifier.h"
#include "core/api/UnixSocketError.h"
#include "support/PrivateEngine.h"
#include "support/RealEngine.h"
#include "support/ScratchContainer.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tidewell {
namespace {

using namespace std::chrono_literals;
using testing::RealEngine;
using testing::ScratchContainer;

DockerAPIClient makeClient() {
    return DockerAPIClient(RealEngine::socketPath(), DockerRetryPolicy(3, 250ms));
}

TEST(DockerAPIClientEngineTest, HealthReadsPingVersionAndInfo) {
    const DockerAPIClient client = makeClient();
    EXPECT_TRUE(client.ping());
    // podman answers "/version" and "/info" only after asking dpkg which packages hold runc and
    // conmon, which can take longer than the 5-second time-out on a machine busy with builds.
    // Such a time-out is the engine's slowness, not the client's fault: the check is tried again.
    std::optional<RuntimeHealthSnapshot> checked;
    for (int attempt = 0; attempt < 3 && !checked; ++attempt) {
        try {
            checked = client.health();
        } catch (const UnixSocketError& error) {
            if (error != UnixSocketError::timedOut() || attempt == 2) {
                throw;
            }
        }
    }
    const RuntimeHealthSnapshot& snapshot = *checked;
    EXPECT_TRUE(snapshot.pingOK);
    ASSERT_TRUE(snapshot.version.apiVersion.has_value());
    EXPECT_FALSE(snapshot.version.apiVersion->empty());
    EXPECT_EQ(snapshot.version.operatingSystem, "linux");
    ASSERT_TRUE(snapshot.info.serverVersion.has_value());
    EXPECT_TRUE(snapshot.info.images.has_value());
    EXPECT_GE(*snapshot.info.images, 1);
}

TEST(DockerAPIClientEngineTest, ContainerAndImageRecordsDecodeFromTheEnginesAnswers) {
    const DockerAPIClient client = makeClient();
    const std::string name = "tw-records-" + std::to_string(::getpid());
    const ScratchContainer container(client, name,
                                     std::string(R"({"Image":")") + RealEngine::image + R"(",
        "Cmd":["sleep","60"],
        "Labels":{"com.docker.compose.project":"records","com.docker.compose.service":"web"},
        "ExposedPorts":{"80/tcp":{}},
        "HostConfig":{"PortBindings":{"80/tcp":[{"HostIp":"127.0.0.1","HostPort":"0"}]}}})");
    client.request("POST", "/containers/" + DockerAPIClient::pathEncoded(container.id()) + "/start",
                   std::nullopt, 60s);

    const auto containers = DockerAPIClient::decode<std::vector<DockerContainerSummary>>(
        client.requestWithRetry("/containers/json?all=1"));
    const auto found = std::find_if(containers.begin(), containers.end(),
                                    [&](const auto& c) { return c.id == container.id(); });
    ASSERT_NE(found, containers.end());
    EXPECT_EQ(found->name(), name);
    EXPECT_TRUE(found->isRunning());
    EXPECT_EQ(found->composeProject(), "records");
    EXPECT_EQ(found->composeService(), "web");
    EXPECT_EQ(found->image, RealEngine::image);
    EXPECT_TRUE(found->created.has_value());
    ASSERT_TRUE(found->portSummary().has_value());
    EXPECT_TRUE(found->portSummary()->starts_with("127.0.0.1:")) << *found->portSummary();
    EXPECT_TRUE(found->portSummary()->ends_with("->80/tcp")) << *found->portSummary();
    EXPECT_TRUE(found->publishesPorts());
    EXPECT_FALSE(found->networkNames().empty());

    // The image list is read on an engine of its own: on the shared one, an image another test
    // removes while the list is made fails the listing. (The container above stays on the shared
    // engine: engines of their own publishing ports at once race over the same firewall chains.)
    const testing::PrivateEngine engine;
    const DockerAPIClient privateClient(engine.socketPath(), DockerRetryPolicy(3, 250ms));
    const auto images = DockerAPIClient::decode<std::vector<DockerImageSummary>>(
        privateClient.requestWithRetry("/images/json"));
    const auto busybox = std::find_if(images.begin(), images.end(), [](const auto& image) {
        return image.repositoryTags &&
               std::count(image.repositoryTags->begin(), image.repositoryTags->end(),
                          RealEngine::image) > 0;
    });
    ASSERT_NE(busybox, images.end());
    EXPECT_GT(busybox->size.value_or(0), 0);
    EXPECT_EQ(ResourceIdentifier::shortened(busybox->id).size(), 12u);
}

TEST(DockerAPIClientEngineTest, EngineErrorsCarryTheEnginesMessage) {
    const DockerAPIClient client = makeClient();
    try {
        client.request("GET", "/containers/tw-no-such-container/json", std::nullopt, 5s);
        FAIL() << "a missing container was found";
    } catch (const DockerAPIError& error) {
        EXPECT_EQ(error.kind(), DockerAPIError::Kind::httpStatus);
        EXPECT_EQ(error.statusCode(), 404);
        EXPECT_NE(error.message().find("no such container"), std::string::npos) << error.message();
    }
}

TEST(DockerAPIClientEngineTest, AnEncodedIdCannotTurnIntoAnotherRequest) {
    const DockerAPIClient client = makeClient();
    // Unencoded, this id would ask for the container list instead of one container.
    const std::string hostile = "json?all=1#";
    try {
        client.request("GET", "/containers/" + DockerAPIClient::pathEncoded(hostile) + "/json",
                       std::nullopt, 5s);
        FAIL() << "the hostile id reached another endpoint";
    } catch (const DockerAPIError& error) {
        EXPECT_EQ(error.statusCode(), 404);
    }
}

} // namespace
} // namespace tidewell
