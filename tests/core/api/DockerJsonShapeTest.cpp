#include "core/api/DockerAPIError.h"
#include "core/api/DockerContainerDetail.h"
#include "core/api/DockerDiskUsage.h"
#include "core/api/DockerImageDetail.h"
#include "core/api/DockerJson.h"
#include "core/api/DockerVolumeSummary.h"
#include "support/FixtureFile.h"

#include <gtest/gtest.h>

// Answers read through the parts their records read against the same answers read into one
// tree: every answer must be judged alike, whatever lies in the members nobody reads.
namespace tidewell {
namespace {

template <typename T> std::optional<T> byWholeTree(std::string_view body) {
    try {
        return decodeDockerJsonTree<T>(body);
    } catch (const DockerAPIError&) {
        return std::nullopt;
    }
}

template <typename T> std::optional<T> byShape(std::string_view body) {
    try {
        return decodeDockerJson<T>(body);
    } catch (const DockerAPIError&) {
        return std::nullopt;
    }
}

template <typename T> void shapedAlike(const std::string& body) {
    EXPECT_EQ(byShape<T>(body), byWholeTree<T>(body)) << body;
}

TEST(DockerJsonShapeTest, AnswersAreJudgedAsTheWholeTreeJudgesThem) {
    const std::vector<std::string> diskUsage = {
        testing::readFixture("api/podman-system-df.json"),
        R"({})",
        R"([])",
        R"(null)",
        "\xEF\xBB\xBF{\"LayersSize\":5}",
        R"({"LayersSize":5} x)",
        "{\"LayersSize\":5}\x00 x",
        R"({"LayersSize":1e400})",
        R"({"LayersSize":5,"X":1e400})",
        R"({"LayersSize":5,"X":[1,{"y":"\ud83d"}]})",
        R"({"LayersSize":5,"X":[1,{"y":"\ud83d\ude00"}],"LayersSize":6})",
        R"({"Volumes":[{"Name":"a"},0]})",
        R"({"Volumes":[0],"Volumes":[{"Name":"b"}]})",
        R"({"Volumes":[{"Name":"b"}],"Volumes":[0]})",
        R"({"Volumes":[{"Name":1,"Name":"a","Driver":"local","Junk":[[]]}]})",
        R"({"Volumes":[{}],"Volumes":null})",
        R"({"Volumes":{"Name":"a"}})",
        R"({"Volumes":[{"Name":"a"},[]]})",
        R"({"Volumes":[{"Name":"a"},{"Name":"b",}]})",
        R"({"Images":[{"Id":"a","RepoTags":["x",1]}]})",
        R"({"Images":[{"Id":"a","RepoTags":{"x":1}}]})",
        R"({"Images":[{"Id":"a","Size":-1.5}]})",
        R"({"Images":[{"Id":"a","Size":3,"SharedSize":2,"Labels":{"k":[1]}}]})",
        R"({"Containers":[{"Id":"a","Labels":{"k":1,"k":"2"},"Ports":[{"PrivatePort":80}]}]})",
        R"({"Containers":[{"Id":"a","Labels":{"k":"1","k":2}}]})",
        R"({"Containers":[{"Id":"a","Ports":[{"PrivatePort":80},5]}]})",
        R"({"Containers":[{"Id":"a","NetworkSettings":{"Networks":{"n":{"IP":[1]},"m":[0],"o":1}}}]})",
        R"({"Containers":[{"Id":"a","NetworkSettings":{"Networks":[]}}]})",
        R"({"Containers":[{"Id":"a","Names":["/x",null]}]})",
    };
    for (const std::string& body : diskUsage) {
        shapedAlike<DockerDiskUsage>(body);
    }
    const std::vector<std::string> inspections = {
        testing::readFixture("api/podman-container-inspect.json"),
        testing::readFixture("api/podman-container-inspect-ports.json"),
        R"({"Id":"a"})",
        R"({"Id":"a","Id":null})",
        R"({"Id":5,"Id":"a"})",
        R"({"Id":"a","Name":["/x"]})",
        R"({"Id":"a","State":[]})",
        R"({"Id":"a","State":{"Running":true,"Running":"yes"}})",
        R"({"Id":"a","State":{"Running":"yes"},"State":{"Running":true}})",
        R"({"Id":"a","Config":{"Cmd":["sh",1]}})",
        R"({"Id":"a","Config":{"Cmd":["sh",1]},"Config":{"Cmd":["sh"]}})",
        R"({"Id":"a","Config":{"Cmd":["sh"],"Entrypoint":"x"}})",
        R"({"Id":"a","Config":{"Labels":{"k":[]}}})",
        R"({"Id":"a","Config":{"Labels":{"k":[],"k":"v"}}})",
        R"({"Id":"a","HostConfig":{"Memory":1.5}})",
        R"({"Id":"a","NetworkSettings":{"Ports":{"80/tcp":[]}}})",
        R"({"Id":"a","NetworkSettings":{"Ports":{"80/tcp":null,"81/udp":[{"HostPort":"8081"}]}}})",
        R"({"Id":"a","NetworkSettings":{"Ports":{"80/tcp":[0]}}})",
        R"({"Id":"a","NetworkSettings":{"Ports":{"80/tcp":[{"HostIp":1}]}}})",
        R"({"Id":"a","NetworkSettings":{"Ports":{"80/tcp":{}}}})",
        R"({"Id":"a","NetworkSettings":{"Ports":[]}})",
        R"({"Id":"a","Junk":{"deep":)" + std::string(300, '[') + std::string(300, ']') + "}}",
        R"({"Id":"a","Junk":[1,2})",
    };
    for (const std::string& body : inspections) {
        shapedAlike<DockerContainerDetail>(body);
    }
    for (const std::string& body :
         {testing::readFixture("api/podman-image-inspect.json"), std::string(R"({"Os":"linux"})"),
          std::string(R"({"Os":["linux"]})"), std::string(R"({"Os":{},"Os":"linux"})"),
          std::string(R"([])")}) {
        shapedAlike<DockerImageDetail>(body);
    }
    for (const std::string& body :
         {std::string(R"({"Name":"v","Driver":"local","Options":{"o":[1]}})"),
          std::string(R"({"Driver":"local"})"), std::string(R"({"Name":["v"]})")}) {
        shapedAlike<DockerVolumeSummary>(body);
    }
    // The fixtures are read, not only refused alike.
    EXPECT_EQ(byShape<DockerDiskUsage>(testing::readFixture("api/podman-system-df.json"))
                  ->volumes.at(0)
                  .name,
              "fixvol");
}

} // namespace
} // namespace tidewell
