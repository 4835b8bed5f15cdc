#include "core/api/DockerAPIClient.h"
#include "core/compose/ComposeProjectDiscovery.h"
#include "core/compose/ContainerGroup.h"
#include "core/support/StrictJson.h"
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

// The create body of a container with the labels Compose would give it.
std::string labelledBody(const std::string& labels) {
    return std::string(R"({"Image":")") + RealEngine::image +
           R"(","Cmd":["sleep","60"],"Labels":)" + labels + "}";
}

// Projects are found among the engine's own container list (stopped containers included).
TEST(ComposeProjectDiscoveryEngineTest, ProjectsAndGroupsFromTheEnginesContainers) {
    const DockerAPIClient client(RealEngine::socketPath(), DockerRetryPolicy(3, 250ms));
    const std::string suffix = std::to_string(::getpid());
    const std::string shop = "twshop" + suffix;
    const std::string blog = "twblog" + suffix;
    auto labels = [](const std::string& project, const std::string& service,
                     const std::string& folder) {
        return R"({"com.docker.compose.project":")" + project +
               R"(","com.docker.compose.service":")" + service +
               R"(","com.docker.compose.project.working_dir":")" + folder +
               R"(","com.docker.compose.project.config_files":"compose.yaml, ../shared/base.yaml"})";
    };
    const ScratchContainer web(client, shop + "-web-1",
                               labelledBody(labels(shop, "web", "/srv/shop")));
    const ScratchContainer db(client, shop + "-db-1",
                              labelledBody(labels(shop, "db", "/srv/shop")));
    const ScratchContainer post(client, blog + "-app-1",
                                labelledBody(labels(blog, "app", "/srv/blog")));
    const ScratchContainer loose(client, "twloose" + suffix, labelledBody("{}"));

    const auto all = DockerAPIClient::decode<std::vector<DockerContainerSummary>>(
        client.requestWithRetry("/containers/json?all=1"));
    // Only this test's containers: the engine is shared with other tests.
    std::vector<DockerContainerSummary> mine;
    std::copy_if(all.begin(), all.end(), std::back_inserter(mine), [&](const auto& c) {
        return c.name().ends_with(suffix) || c.name().ends_with(suffix + "-web-1") ||
               c.name().ends_with(suffix + "-db-1") || c.name().ends_with(suffix + "-app-1");
    });
    ASSERT_EQ(mine.size(), 4u);

    const auto projects = ComposeProjectDiscovery::discover(mine);
    ASSERT_EQ(projects.size(), 2u);
    const auto shopProject = std::find_if(projects.begin(), projects.end(),
                                          [&](const auto& p) { return p.name == shop; });
    ASSERT_NE(shopProject, projects.end());
    // Nothing was started: starting sets up the engine's networking, which holds the engine up
    // for the other tests that share it; running containers are covered by the unit tests.
    EXPECT_FALSE(shopProject->hasRunningContainer);
    auto services = shopProject->services;
    std::sort(services.begin(), services.end());
    EXPECT_EQ(services, (std::vector<std::string>{"db", "web"}));
    const auto stack = ComposeProjectDiscovery::stack(*shopProject);
    ASSERT_TRUE(stack.has_value());
    EXPECT_EQ(stack->fileURL, std::filesystem::path("/srv/shop/compose.yaml"));
    EXPECT_EQ(stack->overrideFiles, std::vector<std::filesystem::path>{"/srv/shared/base.yaml"});
    EXPECT_EQ(stack->id, ComposeProjectDiscovery::deterministicID(*shopProject));

    const auto blogProject = std::find_if(projects.begin(), projects.end(),
                                          [&](const auto& p) { return p.name == blog; });
    ASSERT_NE(blogProject, projects.end());
    EXPECT_FALSE(blogProject->hasRunningContainer);

    const auto groups = ContainerGroup::grouped(mine);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].id(), blog);
    EXPECT_EQ(groups[1].id(), shop);
    EXPECT_EQ(groups[1].containers.size(), 2u);
    EXPECT_EQ(groups[2].id(), "__standalone");
}

} // namespace
} // namespace tidewell
