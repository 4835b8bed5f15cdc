#include "core/api/DockerContainerDetail.h"

#include "support/FixtureFile.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

DockerContainerDetail read(const std::string& text) {
    return DockerContainerDetail::fromJson(json::parse(text));
}

TEST(DockerContainerDetailTest, ReadsTheEnginesInspectionOfAnExitedContainer) {
    const auto detail = read(testing::readFixture("api/podman-container-inspect.json"));
    EXPECT_EQ(detail.id, "dab2ab5cb99fb1ddf08ba21e9a235ca3ebedb311fb7a235e735dbe341a479dba");
    EXPECT_EQ(detail.name, "optimistic_merkle");
    EXPECT_EQ(detail.image,
              "sha256:e48edcbe46dc9112e58008cf9ab2eb822da8a7fa8b0a7ce2618242fd2547f0c8");
    EXPECT_EQ(detail.status, "exited");
    EXPECT_FALSE(detail.isRunning);
    EXPECT_EQ(detail.exitCode, 3);
    EXPECT_EQ(detail.startedAt, "2026-12-16T11:26:34.961603352Z");
    EXPECT_EQ(detail.command, "sh -c echo hi; echo err >&2; exit 3");
    EXPECT_EQ(detail.composeProject(), "shop");
    EXPECT_EQ(detail.composeService(), std::nullopt);
    EXPECT_EQ(detail.memoryLimitBytes, std::nullopt);
}

TEST(DockerContainerDetailTest, FlattensTheNestedAnswer) {
    const auto db = read(R"({"Id":"c1","Name":"/db","State":{"Running":true,"ExitCode":0},
        "Config":{"Entrypoint":["docker-entrypoint.sh"],"Cmd":["postgres"]},"HostConfig":{"Memory":0}})");
    EXPECT_EQ(db.name, "db");
    EXPECT_TRUE(db.isRunning);
    EXPECT_EQ(db.exitCode, 0);
    EXPECT_EQ(db.command, "docker-entrypoint.sh postgres");
    EXPECT_EQ(db.memoryLimitBytes, std::nullopt);

    const auto bare = read(R"({"Id":"c2"})");
    DockerContainerDetail expected;
    expected.id = "c2";
    expected.name = "c2";
    EXPECT_EQ(bare, expected);

    EXPECT_EQ(read(R"({"Id":"c","Config":{"Image":"redis:7"}})").image, "redis:7");
    EXPECT_EQ(read(R"({"Id":"c","Image":"sha256:1","Config":{"Image":"redis:7"}})").image,
              "sha256:1");
    EXPECT_EQ(read(R"({"Id":"c","Name":"//"})").name, "");
    EXPECT_EQ(read(R"({"Id":"c","HostConfig":{"Memory":536870912}})").memoryLimitBytes, 536870912);
    EXPECT_EQ(read(R"({"Id":"c","HostConfig":{"Memory":-1}})").memoryLimitBytes, std::nullopt);
    EXPECT_EQ(read(R"({"Id":"c","Config":{"Cmd":["a b","c"]}})").command, "a b c");
    EXPECT_EQ(read(R"({"Id":"c","Config":{"Cmd":[],"Entrypoint":null}})").command, std::nullopt);

    const auto labelled = read(R"({"Id":"c","Config":{"Labels":{"com.docker.compose.project":"",
                 "com.docker.compose.service":"web"}}})");
    EXPECT_EQ(labelled.composeProject(), "");
    EXPECT_EQ(labelled.composeService(), "web");
}

// podman lists a published range by its first port alone; its inspection has each port.
TEST(DockerContainerDetailTest, ReadsEveryPortOfTheInspection) {
    const auto detail = read(testing::readFixture("api/podman-container-inspect-ports.json"));
    ASSERT_TRUE(detail.ports.has_value());
    std::vector<std::string> summaries;
    for (const DockerPort& port : *detail.ports) {
        summaries.push_back(port.summary());
    }
    std::vector<std::string> expected = {"127.0.0.1:15353->53/udp", "7000/udp"};
    for (int i = 0; i < 10; ++i) {
        expected.push_back(std::to_string(19000 + i) + "->" + std::to_string(9000 + i) + "/tcp");
    }
    EXPECT_EQ(summaries, expected);

    // By number, not by the text of the keys; several bindings of one port each count.
    const auto ordered = read(R"({"Id":"c","NetworkSettings":{"Ports":{
        "10000/tcp":[{"HostIp":"0.0.0.0","HostPort":"1"},{"HostIp":"::","HostPort":"1"}],
        "80/tcp":[],"8080":null,"x/tcp":null,"443/tcp":[{"HostPort":""}]}}})");
    const std::vector<DockerPort> ports = {{std::nullopt, std::nullopt, std::nullopt, "tcp"},
                                           {std::nullopt, 80, std::nullopt, "tcp"},
                                           {std::nullopt, 443, std::nullopt, "tcp"},
                                           {std::nullopt, 8080, std::nullopt, std::nullopt},
                                           {"0.0.0.0", 10000, 1, "tcp"},
                                           {"::", 10000, 1, "tcp"}};
    EXPECT_EQ(ordered.ports, ports);
    EXPECT_EQ(read(R"({"Id":"c","NetworkSettings":{"Ports":null}})").ports, std::nullopt);
    EXPECT_EQ(read(R"({"Id":"c","NetworkSettings":{}})").ports, std::nullopt);
    EXPECT_EQ(read(R"({"Id":"c","NetworkSettings":{"Ports":{}}})").ports,
              std::vector<DockerPort>{});
}

TEST(DockerContainerDetailTest, AllPortsAreTheInspectedOnesAndWhatTheListingAdds) {
    const DockerPort first{std::nullopt, 9000, 19000, "tcp"};
    const DockerPort second{std::nullopt, 9001, 19001, "tcp"};
    const DockerPort dns{"127.0.0.1", 53, 15353, "udp"};
    EXPECT_EQ(allPorts(std::vector{first, second}, std::vector{dns, first}),
              (std::vector{first, second, dns}));
    EXPECT_EQ(allPorts(std::nullopt, std::vector{dns, first}), (std::vector{dns, first}));
    EXPECT_EQ(allPorts(std::vector<DockerPort>{}, std::nullopt), std::vector<DockerPort>{});
}

TEST(DockerContainerDetailTest, AWronglyTypedMemberFailsTheAnswer) {
    for (const char* bad :
         {R"({"Name":"x"})", R"({"Id":"c","State":{"Running":"yes"}})",
          R"({"Id":"c","State":{"ExitCode":1.5}})", R"({"Id":"c","Config":{"Cmd":"sh"}})",
          R"({"Id":"c","Config":{"Labels":{"a":1}}})", R"({"Id":"c","HostConfig":{"Memory":"1g"}})",
          R"({"Id":"c","State":[]})", R"({"Id":"c","NetworkSettings":[]})",
          R"({"Id":"c","NetworkSettings":{"Ports":[]}})",
          R"({"Id":"c","NetworkSettings":{"Ports":{"80/tcp":{}}}})",
          R"({"Id":"c","NetworkSettings":{"Ports":{"80/tcp":[{"HostPort":80}]}}})"}) {
        EXPECT_THROW(read(bad), json::JsonDecodeError) << bad;
    }
}

} // namespace
} // namespace tidewell
