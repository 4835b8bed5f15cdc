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

TEST(DockerContainerDetailTest, AWronglyTypedMemberFailsTheAnswer) {
    for (const char* bad :
         {R"({"Name":"x"})", R"({"Id":"c","State":{"Running":"yes"}})",
          R"({"Id":"c","State":{"ExitCode":1.5}})", R"({"Id":"c","Config":{"Cmd":"sh"}})",
          R"({"Id":"c","Config":{"Labels":{"a":1}}})", R"({"Id":"c","HostConfig":{"Memory":"1g"}})",
          R"({"Id":"c","State":[]})"}) {
        EXPECT_THROW(read(bad), json::JsonDecodeError) << bad;
    }
}

} // namespace
} // namespace tidewell
