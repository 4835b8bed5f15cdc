#include "core/runtime/NetworkRouteHealth.h"

#include "core/runtime/HostRoutingTable.h"
#include "core/runtime/NetworkRemovalWedged.h"
#include "core/support/AtomicFile.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

std::string fixture(const std::string& name) {
    return readFile(std::string(TIDEWELL_FIXTURES_DIR) + "/runtime/" + name);
}

TEST(NetworkRouteHealthTest, RoutePrefixDropsTrailingZeroOctets) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"192.168.64.0/24", "192.168.64"},
        {"10.0.0.0/8", "10"},
        {"172.17.0.0/16", "172.17"},
        {"10.0.1.0/24", "10.0.1"},
        {"192.168.64.5/32", "192.168.64.5"},
        {"0.0.0.0/0", "0"},
        {"10.9.0.0/16", "10.9"},
        {"10.0.0/8", std::nullopt},
        {"fd00::/64", std::nullopt},
        {"", std::nullopt},
        {"///", std::nullopt},
        {"192.168.1.0", "192.168.1"},
    };
    for (const auto& [subnet, prefix] : cases) {
        EXPECT_EQ(NetworkRouteHealth::routePrefix(subnet), prefix) << subnet;
    }
}

DockerContainerSummary container(const char* state, std::vector<DockerPort> ports,
                                 std::vector<std::string> networks) {
    DockerContainerSummary summary;
    summary.id = "c";
    summary.state = state;
    summary.ports = std::move(ports);
    DockerNetworkSettings settings;
    settings.networks.emplace();
    for (const auto& name : networks) {
        (*settings.networks)[name] = {};
    }
    summary.networkSettings = settings;
    return summary;
}

DockerNetworkSummary network(const char* name, std::optional<std::string> declared,
                             std::optional<std::string> pool) {
    DockerNetworkSummary summary;
    summary.id = name;
    summary.name = name;
    summary.declaredSubnet = std::move(declared);
    if (pool) {
        summary.ipam = DockerIPAM{
            std::vector<DockerIPAMConfig>{{*pool, std::nullopt}, {"10.1.0.0/16", std::nullopt}}};
    }
    return summary;
}

TEST(NetworkRouteHealthTest, PublishingNetworksAreThoseOfRunningContainersWithHostPorts) {
    const DockerPort published{"0.0.0.0", 80, 8080, "tcp"};
    const DockerPort privateOnly{std::nullopt, 80, std::nullopt, "tcp"};
    const DockerPort portZero{"0.0.0.0", 80, 0, "tcp"};
    const std::vector<DockerContainerSummary> containers = {
        container("Running", {published}, {"bridge", "lab"}),
        container("running", {privateOnly, portZero}, {"quiet"}),
        container("exited", {published}, {"stopped"}),
        container("running", {published}, {"v6", "bare"}),
    };
    DockerContainerSummary noSettings;
    noSettings.id = "n";
    noSettings.state = "running";
    noSettings.ports = std::vector<DockerPort>{published};
    const std::vector<DockerNetworkSummary> networks = {
        network("lab", std::nullopt, "10.9.0.0/16"),
        network("quiet", "10.7.0.0/16", std::nullopt),
        network("stopped", "10.8.0.0/16", std::nullopt),
        network("bridge", "192.168.64.0/24", "172.30.0.0/16"),
        network("bare", std::nullopt, std::nullopt),
        network("v6", "fd00::/64", std::nullopt),
        network("lab", "10.10.0.0/16", std::nullopt),
    };
    auto all = containers;
    all.push_back(noSettings);
    const auto publishing = NetworkRouteHealth::publishingNetworks(all, networks);
    EXPECT_EQ(publishing, (std::vector<UnroutableNetwork>{{"lab", "10.9.0.0/16"},
                                                          {"bridge", "192.168.64.0/24"},
                                                          {"v6", "fd00::/64"},
                                                          {"lab", "10.10.0.0/16"}}));
    const auto withBridge = fixture("netstat-rn-inet-bridge.txt");
    EXPECT_EQ(NetworkRouteHealth::unroutableNetworks(publishing, withBridge),
              (std::vector<UnroutableNetwork>{
                  {"lab", "10.9.0.0/16"}, {"v6", "fd00::/64"}, {"lab", "10.10.0.0/16"}}));
    EXPECT_EQ(NetworkRouteHealth::publishingNetworks({containers[1], containers[2]}, networks),
              std::vector<UnroutableNetwork>{});
}

TEST(NetworkRouteHealthTest, MacRoutingTableWithAndWithoutTheBridgeRoute) {
    const std::vector<UnroutableNetwork> networks = {
        {"bridge", "192.168.64.0/24"}, {"v6only", "fd00::/64"}, {"local", "192.168.1.0/24"}};
    const auto withBridge = fixture("netstat-rn-inet-bridge.txt");
    const auto withoutBridge = fixture("netstat-rn-inet-no-bridge.txt");
    EXPECT_EQ(NetworkRouteHealth::unroutableNetworks(networks, withBridge),
              (std::vector<UnroutableNetwork>{networks[1]}));
    const auto missing = NetworkRouteHealth::unroutableNetworks(networks, withoutBridge);
    ASSERT_EQ(missing, (std::vector<UnroutableNetwork>{networks[0], networks[1]}));
    EXPECT_EQ(missing[0].label(), "bridge (192.168.64.0/24)");
    // The default route's destination is a word no prefix equals; an empty table routes nothing.
    EXPECT_FALSE(NetworkRouteHealth::hasRoute("0.0.0.0/0", withBridge));
    EXPECT_EQ(NetworkRouteHealth::unroutableNetworks(networks, ""), networks);
    EXPECT_EQ(NetworkRouteHealth::unreachableSubnets({"127.0.0.0/8", "10.1.0.0/16"}, withBridge),
              (std::vector<std::string>{"10.1.0.0/16"}));
}

TEST(NetworkRouteHealthTest, LinesAreCutAtEveryLineBreakAndTrimmed) {
    const std::string routes = "default 10.0.0.1 UGS en0\r\n\t 192.168.64/24  link#22 UC\u2028"
                               "10.9/16 link#3\x0b"
                               "172.17 link#4";
    for (const char* subnet : {"192.168.64.0/24", "10.9.0.0/16", "172.17.0.0/16"}) {
        EXPECT_TRUE(NetworkRouteHealth::hasRoute(subnet, routes)) << subnet;
    }
    EXPECT_FALSE(NetworkRouteHealth::hasRoute("192.168.0.0/16", routes));
    EXPECT_FALSE(NetworkRouteHealth::hasRoute("10.0.0.0/8", routes));
}

TEST(NetworkRouteHealthTest, LinuxTableIsRenderedAsDestinationLines) {
    const auto rendered = HostRoutingTable::fromProcNetRoute(fixture("proc-net-route-podman.txt"));
    EXPECT_NE(rendered.find("\ndefault            192.0.2.1          UG       eth0\n"),
              std::string::npos)
        << rendered;
    EXPECT_NE(rendered.find("\n10.88/16           link#podman0       U        podman0\n"),
              std::string::npos)
        << rendered;
    EXPECT_NE(rendered.find("\n192.168.64.5       192.0.2.1          UGH      eth0\n"),
              std::string::npos)
        << rendered;
    // A route that is not up is left out.
    EXPECT_EQ(rendered.find("172.17"), std::string::npos) << rendered;

    const std::vector<UnroutableNetwork> networks = {{"podman", "10.88.0.0/16"},
                                                     {"lab", "192.168.64.0/24"},
                                                     {"host", "192.168.64.5/32"},
                                                     {"stopped", "172.17.0.0/16"},
                                                     {"elsewhere", "10.89.0.0/24"}};
    EXPECT_EQ(NetworkRouteHealth::unroutableNetworks(networks, rendered),
              (std::vector<UnroutableNetwork>{networks[3], networks[4]}));
}

TEST(NetworkRouteHealthTest, ThisHostsTableHasItsDefaultOrNothing) {
    const auto rendered = HostRoutingTable::read();
    EXPECT_EQ(rendered.rfind("Routing tables\n", 0), 0u);
    EXPECT_EQ(HostRoutingTable::read("/nonexistent/route"), "");
}

TEST(NetworkRouteHealthTest, WedgedRemovalDescribesItself) {
    const NetworkRemovalWedged error("lab");
    EXPECT_EQ(error.message(),
              "cannot remove network lab: the runtime stopped answering. This follows the death "
              "of the network's helper process and does not clear on its own \u2014 restart the "
              "runtime, then remove the network again.");
    EXPECT_EQ(error, NetworkRemovalWedged("lab"));
}

} // namespace
} // namespace tidewell
