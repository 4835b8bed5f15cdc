#include "app/resources/ResourceUsage.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

DockerContainerSummary container(std::string id, std::optional<std::string> imageID,
                                 std::optional<std::string> image) {
    DockerContainerSummary summary;
    summary.id = std::move(id);
    summary.imageID = std::move(imageID);
    summary.image = std::move(image);
    return summary;
}

std::vector<std::string> ids(const std::vector<DockerContainerSummary>& containers) {
    std::vector<std::string> result;
    for (const auto& c : containers) {
        result.push_back(c.id);
    }
    return result;
}

TEST(ResourceUsageTest, ContainersUsingAnImageMatchByIdFirstThenByReference) {
    const std::string full = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    DockerImageSummary image;
    image.id = "sha256:" + full;
    image.repositoryTags = std::vector<std::string>{"alpine:3.20", "alpine:latest"};

    const std::vector<DockerContainerSummary> containers = {
        container("full-id", "sha256:" + full, std::nullopt),
        container("bare-id", full, std::nullopt),
        container("short-id", "0123456789ab", "other:tag"),
        // Eleven characters: no match, and its tag is not consulted.
        container("too-short", "0123456789a", "alpine:3.20"),
        container("other-id", "sha256:ffff", "alpine:3.20"),
        container("by-tag", "", "alpine:3.20"),
        container("untagged-name", std::nullopt, "alpine"),
        container("by-image-id", std::nullopt, "sha256:" + full),
        container("nothing", std::nullopt, std::nullopt),
    };
    EXPECT_EQ(
        ids(ResourceUsage::containersUsingImage(image, containers)),
        (std::vector<std::string>{"full-id", "bare-id", "short-id", "by-tag", "by-image-id"}));

    DockerImageSummary untagged;
    untagged.id = full;
    EXPECT_EQ(ids(ResourceUsage::containersUsingImage(untagged, containers)),
              (std::vector<std::string>{"full-id", "bare-id", "short-id", "by-image-id"}));
    EXPECT_TRUE(ResourceUsage::containersUsingImage(image, {}).empty());
}

TEST(ResourceUsageTest, ContainersOnANetworkMatchItsNameExactly) {
    auto attached = [](std::string id, std::vector<std::string> networks) {
        DockerContainerSummary summary;
        summary.id = std::move(id);
        DockerNetworkSettings settings;
        settings.networks = std::map<std::string, DockerNetworkEndpoint>{};
        for (const auto& network : networks) {
            (*settings.networks)[network] = {};
        }
        summary.networkSettings = settings;
        return summary;
    };
    DockerContainerSummary bare;
    bare.id = "bare";
    const std::vector<DockerContainerSummary> containers = {attached("both", {"bridge", "backend"}),
                                                            bare, attached("front", {"frontend"}),
                                                            attached("back", {"backend"})};

    const auto named = [](const std::string& name) {
        DockerNetworkSummary network;
        network.id = name + "-id";
        network.name = name;
        return network;
    };
    EXPECT_EQ(ids(ResourceUsage::containersOnNetwork(named("bridge"), containers)),
              std::vector<std::string>{"both"});
    EXPECT_EQ(ids(ResourceUsage::containersOnNetwork(named("backend"), containers)),
              (std::vector<std::string>{"both", "back"}));
    for (const char* other : {"Backend", "back", "", "host"}) {
        EXPECT_TRUE(ResourceUsage::containersOnNetwork(named(other), containers).empty()) << other;
    }
    // The engine's default network is "bridge" in its list and "podman" to its containers; the
    // list names the containers attached by id, in the list's order or not.
    DockerNetworkSummary defaultNetwork = named("bridge");
    defaultNetwork.containerIDs = std::vector<std::string>{"back", "front", "gone"};
    EXPECT_EQ(ids(ResourceUsage::containersOnNetwork(defaultNetwork, containers)),
              (std::vector<std::string>{"both", "front", "back"}));
}

// The container inspector names a container's networks as the network list does, so that the
// engine's default network ("podman" to its containers, "bridge" in the list) reads as listed.
TEST(ResourceUsageTest, AContainersNetworksTakeTheListsNames) {
    DockerContainerSummary c;
    c.id = "c1";
    DockerNetworkSettings settings;
    settings.networks =
        std::map<std::string, DockerNetworkEndpoint>{{"podman", {}}, {"backend", {}}};
    c.networkSettings = settings;
    const auto network = [](std::string name, std::optional<std::vector<std::string>> ids) {
        DockerNetworkSummary n;
        n.id = name + "-id";
        n.name = std::move(name);
        n.containerIDs = std::move(ids);
        return n;
    };
    using Names = std::vector<std::string>;
    const struct {
        const char* what;
        std::vector<DockerNetworkSummary> list;
        Names expected;
    } cases[] = {
        {"list not read yet", {}, Names{"backend", "podman"}},
        {"default network under another name",
         {network("backend", Names{"c1"}), network("bridge", Names{"c1", "c2"})},
         Names{"backend", "bridge"}},
        {"no network lists the container",
         {network("backend", std::nullopt)},
         Names{"backend", "podman"}},
        {"other containers only", {network("bridge", Names{"c2"})}, Names{"backend", "podman"}},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ResourceUsage::networkNamesOf(c, row.list), row.expected) << row.what;
    }
}

} // namespace
} // namespace tidewell
