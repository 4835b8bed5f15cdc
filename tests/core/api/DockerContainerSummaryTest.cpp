#include "core/api/DockerContainerSummary.h"

#include "core/api/DockerAPIError.h"
#include "core/api/DockerImageSummary.h"
#include "core/api/DockerInfo.h"
#include "core/api/DockerJson.h"
#include "core/api/DockerVersion.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace tidewell {
namespace {

using Containers = std::vector<DockerContainerSummary>;

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(TIDEWELL_FIXTURES_DIR) + "/api/" + name, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

bool undecodable(std::string_view body) {
    try {
        decodeDockerJson<Containers>(body);
    } catch (const DockerAPIError& error) {
        return error == DockerAPIError::invalidResponseBody();
    }
    return false;
}

TEST(DockerContainerSummaryTest, DecodesEveryFieldAndLeavesAbsentOnesAbsent) {
    const Containers containers =
        decodeDockerJson<Containers>(fixture("containers-edge-cases.json"));
    ASSERT_EQ(containers.size(), 5u);
    DockerContainerSummary onlyId;
    onlyId.id = "only-id";
    EXPECT_EQ(containers[0], onlyId);

    const DockerContainerSummary& web = containers[1];
    EXPECT_EQ(web.names, (std::vector<std::string>{"/web-1", "/alias"}));
    EXPECT_EQ(web.image, "localhost/web:latest");
    EXPECT_EQ(web.imageID, "sha256:0123456789abcdef");
    EXPECT_EQ(web.command, "nginx -g 'daemon off;'");
    EXPECT_EQ(web.created, 1700000000);
    EXPECT_EQ(web.status, "Up 2 hours");
    EXPECT_EQ(web.labels->size(), 3u);
    ASSERT_TRUE(web.ports.has_value());
    EXPECT_EQ(web.ports->at(0), (DockerPort{"0.0.0.0", 80, 8080, "tcp"}));
    EXPECT_EQ(web.ports->at(2), (DockerPort{std::nullopt, std::nullopt, 9000, std::nullopt}));

    // Null lists and maps stay absent, an empty list stays empty.
    EXPECT_EQ(containers[2].labels, std::nullopt);
    EXPECT_EQ(containers[2].ports, std::vector<DockerPort>{});
    EXPECT_EQ(containers[2].networkSettings->networks, std::nullopt);
    EXPECT_EQ(containers[4].names, std::vector<std::string>{});
    EXPECT_EQ(containers[4].ports, std::nullopt);
}

TEST(DockerContainerSummaryTest, DerivesNameStateLabelsPortsAndNetworks) {
    const Containers c = decodeDockerJson<Containers>(fixture("containers-edge-cases.json"));
    const struct {
        std::string name;
        bool running;
        std::optional<std::string> project;
        std::optional<std::string> service;
        std::optional<std::string> ports;
        std::vector<std::string> networks;
        bool publishes;
    } expected[] = {
        {"only-id", false, std::nullopt, std::nullopt, std::nullopt, {}, false},
        {"web-1",
         true,
         "",
         "web",
         "0.0.0.0:8080->80/tcp, 443/tcp, 9000->?, :0->53/",
         {"app_default", "bridge", "\u00e9t\u00e9"},
         true},
        {"x", false, std::nullopt, std::nullopt, std::nullopt, {}, false},
        {"", false, std::nullopt, std::nullopt, "0->?", {}, false},
        {"c5", false, std::nullopt, std::nullopt, std::nullopt, {}, false},
    };
    for (std::size_t i = 0; i < c.size(); ++i) {
        SCOPED_TRACE(c[i].id);
        EXPECT_EQ(c[i].name(), expected[i].name);
        EXPECT_EQ(c[i].isRunning(), expected[i].running);
        EXPECT_EQ(c[i].composeProject(), expected[i].project);
        EXPECT_EQ(c[i].composeService(), expected[i].service);
        EXPECT_EQ(c[i].portSummary(), expected[i].ports);
        EXPECT_EQ(c[i].networkNames(), expected[i].networks);
        EXPECT_EQ(c[i].publishesPorts(), expected[i].publishes);
    }
}

TEST(DockerContainerSummaryTest, OneBadElementFailsTheWholeList) {
    const char* bodies[] = {
        R"([{"Id":"a"},{"Names":["/b"]}])",               // no Id
        R"([{"Id":null}])",                               // null Id
        R"([{"Id":"a","Created":1700000000.5}])",         // fractional integer
        R"([{"Id":"a","Created":"1700000000"}])",         // wrong type
        R"([{"Id":"a","Names":"/a"}])",                   // not a list
        R"([{"Id":"a","Labels":{"k":1}}])",               // label value not text
        R"([{"Id":"a","Ports":[{"PrivatePort":"80"}]}])", // bad port
        R"([{"Id":"a","NetworkSettings":{"Networks":[]}}])",
        R"([{"Id":"a","NetworkSettings":"bridge"}])",
        R"({"Id":"a"})", // not a list
        R"([{"Id":"a"}] trailing)",
        "[{\"Id\":\"\xFF\"}]", // ill-formed UTF-8
        "",
    };
    for (const char* body : bodies) {
        EXPECT_TRUE(undecodable(body)) << body;
    }
    // Keys are matched exactly, case included: "id" is not "Id".
    EXPECT_TRUE(undecodable(R"([{"id":"a"}])"));
}

TEST(DockerRecordsTest, DecodeVersionInfoAndImages) {
    const auto version = decodeDockerJson<DockerVersion>(
        R"({"Version":"4.3.1","ApiVersion":"1.41","MinAPIVersion":"1.24","GitCommit":"",
            "Os":"linux","Arch":"amd64","Components":[{"Name":"Podman Engine"}]})");
    EXPECT_EQ(version, (DockerVersion{"4.3.1", "1.41", "1.24", "", "linux", "amd64"}));
    EXPECT_EQ(decodeDockerJson<DockerVersion>("{}"), DockerVersion{});

    const auto info = decodeDockerJson<DockerInfo>(
        R"({"ServerVersion":"4.3.1","OperatingSystem":"debian","Architecture":"x86_64",
            "Containers":3,"Images":null})");
    EXPECT_EQ(info, (DockerInfo{"4.3.1", "debian", "x86_64", 3, std::nullopt}));
    EXPECT_THROW(decodeDockerJson<DockerInfo>(R"({"Containers":3.0})"), DockerAPIError);
    EXPECT_THROW(decodeDockerJson<DockerInfo>("[]"), DockerAPIError);

    const auto images = decodeDockerJson<std::vector<DockerImageSummary>>(
        R"([{"Id":"sha256:ab","RepoTags":["localhost/busybox:latest"],"Size":1234,
             "Created":1700000000,"Architecture":"amd64","Os":"linux"},{"Id":"cd","RepoTags":null}])");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0],
              (DockerImageSummary{"sha256:ab", std::vector<std::string>{"localhost/busybox:latest"},
                                  1234, 1700000000, "amd64", "linux"}));
    DockerImageSummary onlyId;
    onlyId.id = "cd";
    EXPECT_EQ(images[1], onlyId);
    EXPECT_THROW(decodeDockerJson<std::vector<DockerImageSummary>>(R"([{"Id":"a","Size":-1.5}])"),
                 DockerAPIError);
}

} // namespace
} // namespace tidewell
