#include "core/api/DockerNetworkSummary.h"

#include "support/FixtureFile.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using json::Json;

TEST(DockerNetworkSummaryTest, ReadsTheEnginesNetworkListWithSubnetsAndGateways) {
    const auto networks =
        json::decodeArray(json::parse(testing::readFixture("api/podman-networks.json")),
                          DockerNetworkSummary::fromJson);
    ASSERT_EQ(networks.size(), 2u);
    EXPECT_EQ(networks[0].name, "bridge");
    EXPECT_EQ(networks[0].subnet(), "10.88.0.0/16");
    EXPECT_EQ(networks[0].gateway(), "10.88.0.1");
    EXPECT_EQ(networks[1].name, "fixnet");
    EXPECT_EQ(networks[1].id, "27edb700035ed7ddd1f81f4badc618a0f7e44f4f2c84609ee8bfafc6cd031a2e");
    EXPECT_EQ(networks[1].driver, "bridge");
    EXPECT_EQ(networks[1].scope, "local");
    EXPECT_EQ(networks[1].subnet(), "10.89.77.0/24");
    EXPECT_EQ(networks[1].gateway(), "10.89.77.1");
}

// The listing's "Containers" names the attached containers by id; a listing without it, or
// with it empty, says nothing of them.
TEST(DockerNetworkSummaryTest, ReadsTheAttachedContainersIdsAndWritesThemBack) {
    const auto network = DockerNetworkSummary::fromJson(json::parse(R"({"Id":"2f25","Name":"bridge",
        "Containers":{"03f0bb547205":{"Name":"probe","EndpointID":""},"94af06291239":{}}})"));
    EXPECT_EQ(network.containerIDs, (std::vector<std::string>{"03f0bb547205", "94af06291239"}));
    EXPECT_EQ(DockerNetworkSummary::fromJson(network.toJson()), network);
    EXPECT_EQ(DockerNetworkSummary::fromJson(json::parse(R"({"Id":"1","Name":"a"})")).containerIDs,
              std::nullopt);
    EXPECT_THROW(DockerNetworkSummary::fromJson(
                     json::parse(R"({"Id":"1","Name":"a","Containers":["03f0bb547205"]})")),
                 json::JsonDecodeError);
}

TEST(DockerNetworkSummaryTest, SubnetAndGatewayComeFromTheDeclarationOrTheFirstPoolOnly) {
    struct Case {
        const char* json;
        std::optional<std::string> subnet;
        std::optional<std::string> gateway;
    };
    const Case cases[] = {
        {R"({"Id":"n","Name":"n","Subnet":"10.0.0.0/24","IPAM":{"Config":[{"Subnet":"172.16.0.0/16","Gateway":"172.16.0.1"}]}})",
         "10.0.0.0/24", "172.16.0.1"},
        {R"({"Id":"n","Name":"n","Gateway":"10.0.0.1","IPAM":{"Config":[{"Subnet":"172.16.0.0/16","Gateway":"172.16.0.1"}]}})",
         "172.16.0.0/16", "10.0.0.1"},
        {R"({"Id":"n","Name":"n","IPAM":{"Config":[]}})", std::nullopt, std::nullopt},
        {R"({"Id":"n","Name":"n","IPAM":null})", std::nullopt, std::nullopt},
        {R"({"Id":"n","Name":"n","IPAM":{}})", std::nullopt, std::nullopt},
        {R"({"Id":"n","Name":"n","IPAM":{"Config":[{"Gateway":"10.0.0.1"},{"Subnet":"10.1.0.0/16"}]}})",
         std::nullopt, "10.0.0.1"},
    };
    for (const auto& c : cases) {
        const auto network = DockerNetworkSummary::fromJson(json::parse(c.json));
        EXPECT_EQ(network.subnet(), c.subnet) << c.json;
        EXPECT_EQ(network.gateway(), c.gateway) << c.json;
    }
}

TEST(DockerNetworkSummaryTest, IdAndNameAreRequiredAndOneBadNetworkFailsTheList) {
    for (const char* bad :
         {R"({"Name":"n"})", R"({"Id":"n"})", R"({"Id":"n","Name":"n","Driver":1})",
          R"({"Id":"n","Name":"n","IPAM":[]})", R"({"Id":"n","Name":"n","IPAM":{"Config":{}}})",
          R"({"Id":"n","Name":"n","IPAM":{"Config":[{"Subnet":24}]}})"}) {
        EXPECT_THROW(DockerNetworkSummary::fromJson(json::parse(bad)), json::JsonDecodeError)
            << bad;
    }
    EXPECT_THROW(json::decodeArray(json::parse(R"([{"Id":"a","Name":"a"},{"Id":"b"}])"),
                                   DockerNetworkSummary::fromJson),
                 json::JsonDecodeError);
}

TEST(DockerNetworkSummaryTest, RoundTripsThroughItsJson) {
    const auto network = DockerNetworkSummary::fromJson(json::parse(
        R"({"Id":"i","Name":"n","Scope":"local","Gateway":"g","IPAM":{"Config":[{"Subnet":"s"}]}})"));
    EXPECT_EQ(
        network.toJson(),
        json::parse(
            R"({"Id":"i","Name":"n","Scope":"local","Gateway":"g","IPAM":{"Config":[{"Subnet":"s"}]}})"));
    EXPECT_EQ(DockerNetworkSummary::fromJson(network.toJson()), network);
}

} // namespace
} // namespace tidewell
