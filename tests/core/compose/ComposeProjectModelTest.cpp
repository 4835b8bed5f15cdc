#include "core/compose/ComposeProjectModel.h"

#include "support/ThrownError.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using Model = ComposeProjectModel;

struct PortRow {
    const char* text;
    std::optional<std::string> hostIP;
    std::optional<std::int64_t> hostPort;
    std::int64_t containerPort;
    std::optional<std::string> transport;
    const char* raw;
};

TEST(ComposePortMappingTest, ShortSyntax) {
    const std::vector<PortRow> rows = {
        {"80", {}, {}, 80, {}, "80"},
        {"8080:80", {}, 8080, 80, {}, "8080:80"},
        {"127.0.0.1:8080:80/udp", "127.0.0.1", 8080, 80, "udp", "127.0.0.1:8080:80/udp"},
        {":8080:80", "", 8080, 80, {}, ":8080:80"},
        // A host range before one container port reads back exactly; a container range does not.
        {"8000-8010:80", {}, 8000, 80, {}, "8000-8010:80"},
        {"127.0.0.1:8000-8010:80", "127.0.0.1", 8000, 80, {}, "127.0.0.1:8000-8010:80"},
        {"9000-9005", {}, {}, 9000, {}, "9000"},
        {"127.0.0.1:8000-8001:80-81/tcp", "127.0.0.1", {}, 80, "tcp", "127.0.0.1:80/tcp"},
        {"+80", {}, {}, 80, {}, "80"},
        {"080", {}, {}, 80, {}, "80"},
        {"80/", {}, {}, 80, {}, "80"},
        {"0:0", {}, 0, 0, {}, "0:0"},
        {"80/tcp/x", {}, {}, 80, "tcp/x", "80/tcp/x"},
        {"-80", {}, {}, 80, {}, "80"},
        {"[::1]:8080:80", "::1", 8080, 80, {}, "[::1]:8080:80"},
        {"[::1]:8000-8001:80/udp", "::1", 8000, 80, "udp", "[::1]:8000-8001:80/udp"},
        {"8000--8010:80", {}, {}, 80, {}, "80"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto parsed = ComposePortMapping::parse(row.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->hostIP, row.hostIP);
        EXPECT_EQ(parsed->hostPort, row.hostPort);
        EXPECT_EQ(parsed->containerPort, row.containerPort);
        EXPECT_EQ(parsed->transport, row.transport);
        EXPECT_EQ(parsed->raw, row.raw);
    }
    for (const char* text : {":80", "web:80", "", "1:2:3:4", "::1:8080:80", "[::1]:80",
                             "[::1]8080:80", "[::1", "8080:", "99999999999999999999", "8 0"}) {
        EXPECT_FALSE(ComposePortMapping::parse(text).has_value()) << text;
    }
    EXPECT_EQ(ComposePortMapping("", 8080, 80, std::nullopt).raw, ":8080:80");
    EXPECT_EQ(ComposePortMapping("127.0.0.1", std::nullopt, 80, std::nullopt).raw, "127.0.0.1:80");
}

TEST(ComposeVolumeMountTest, ShortSyntaxAndBindMounts) {
    struct Row {
        const char* text;
        const char* source;
        const char* target;
        bool readOnly;
        const char* raw;
    };
    const std::vector<Row> rows = {
        {"/data", "", "/data", false, "/data"},
        {"./data:/data", "./data", "/data", false, "./data:/data"},
        {"db:/var/lib/db:RO", "db", "/var/lib/db", true, "db:/var/lib/db:ro"},
        {"./a:/b:rw", "./a", "/b", false, "./a:/b"},
        {"./a:/b:", "./a", "/b", false, "./a:/b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto parsed = ComposeVolumeMount::parse(row.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, ComposeVolumeMount(row.source, row.target, row.readOnly));
        EXPECT_EQ(parsed->raw, row.raw);
    }
    for (const char* text : {":/b", "a:", "", "a:b:c:d"}) {
        EXPECT_FALSE(ComposeVolumeMount::parse(text).has_value()) << text;
    }
    EXPECT_EQ(ComposeVolumeMount("", "/data", true).raw, "/data");
    for (const char* source : {"/srv", "./x", "../x", "~/x", "~x"}) {
        EXPECT_TRUE(ComposeVolumeMount::isBindMountSource(source)) << source;
    }
    EXPECT_FALSE(ComposeVolumeMount::isBindMountSource("data"));
    EXPECT_FALSE(ComposeVolumeMount::isBindMountSource(""));
}

Model::DecodeError decodeError(std::string_view bytes) {
    SCOPED_TRACE(std::string(bytes));
    return testing::thrownError([&] { Model::parse(bytes, "demo"); },
                                Model::DecodeError::invalidJSON());
}

TEST(ComposeProjectModelTest, TopLevel) {
    EXPECT_EQ(Model::parse("{}", "demo"), (Model{"demo", {}}));
    EXPECT_EQ(Model::parse(R"({"name": 5, "services": []})", "demo"), (Model{"demo", {}}));
    EXPECT_EQ(Model::parse(R"({"name": "shop"})", "demo").name, "shop");
    for (const char* bytes : {"[]", "not json", "42", "\"x\"", "", "{\"a\": \xff}"}) {
        EXPECT_EQ(decodeError(bytes).rendering(), "invalidJSON");
    }

    const Model model = Model::parse(
        R"({"services": {"web": {}, "api": {"image": "nginx", "restart": 3}, "Db": 1}})", "demo");
    ASSERT_EQ(model.services.size(), 3u);
    EXPECT_EQ(model.services[0], (ComposeService{"Db", {}, {}, {}, {}}));
    EXPECT_EQ(model.services[1], (ComposeService{"api", "nginx", {}, {}, {}}));
    EXPECT_EQ(model.services[2].name, "web");
}

TEST(ComposeProjectModelTest, PortsAndVolumesOfAService) {
    const Model model = Model::parse(R"({"name": "shop", "services": {"web": {
        "image": "nginx", "restart": "always",
        "ports": [
            {"target": 80, "published": "8080", "protocol": "tcp", "mode": "ingress"},
            {"published": "9000"},
            "127.0.0.1:5000:5000/udp",
            "web:80",
            {"target": "81", "published": "8000-8010"},
            {"target": 80.9},
            {"target": 80, "host_ip": "127.0.0.1"},
            {"target": 82, "published": 18446744073709551615},
            {"target": 1e300},
            {"target": 83, "published": -1e30},
            {"target": 84, "published": 9223372036854775807},
            true
        ],
        "volumes": [
            {"type": "volume", "target": "/data"},
            {"target": "/ro", "read_only": true},
            {"source": "./x"},
            {"type": "bind", "source": "./site", "target": "/site", "read_only": "yes"},
            "db:/var/lib/db:ro",
            ":/b",
            7
        ]}}})",
                                     "demo");
    ASSERT_EQ(model.services.size(), 1u);
    const ComposeService& web = model.services[0];
    EXPECT_EQ(web.image, "nginx");
    EXPECT_EQ(web.restart, "always");
    std::vector<std::string> ports;
    for (const auto& port : web.ports) {
        ports.push_back(port.raw);
    }
    // Numbers beyond 64 bits read as absent instead of wrapping around.
    EXPECT_EQ(ports, (std::vector<std::string>{"8080:80/tcp", "127.0.0.1:5000:5000/udp",
                                               "8000-8010:81", "80", "127.0.0.1:80", "82", "83",
                                               "9223372036854775807:84"}));
    EXPECT_EQ(web.ports[0], ComposePortMapping(std::nullopt, 8080, 80, "tcp"));
    std::vector<std::string> volumes;
    for (const auto& volume : web.volumes) {
        volumes.push_back(volume.raw);
    }
    EXPECT_EQ(volumes,
              (std::vector<std::string>{"/data", "/ro", "./site:/site", "db:/var/lib/db:ro"}));
    EXPECT_TRUE(web.volumes[1].isReadOnly);
    EXPECT_FALSE(web.volumes[2].isReadOnly);
}

} // namespace
} // namespace tidewell
