#include "core/runtime/DockerConfigurationStamp.h"

#include "support/ScopedVariable.h"
#include "support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

namespace fs = std::filesystem;

// A configuration file or a tool reached through a symbolic link is what the tool reads and runs:
// a change behind the link changes the stamp, though the link itself stays as it was.
TEST(DockerConfigurationStampTest, ChangesBehindASymbolicLinkChangeTheStamp) {
    testing::TemporaryDirectory folder{"twcs"};
    fs::create_directories(folder / "config");
    testing::ScopedVariable config{"DOCKER_CONFIG", (folder / "config").string()};
    std::ofstream(folder / "shared.json") << R"({"currentContext": "default"})";
    fs::create_symlink(folder / "shared.json", folder / "config/config.json");
    std::ofstream(folder / "docker-1") << "#!/bin/sh\n";
    fs::create_symlink(folder / "docker-1", folder / "docker");
    const std::vector<std::string> tool = {(folder / "docker").string()};

    const auto first = DockerConfigurationStamp::read(tool);
    ASSERT_EQ(DockerConfigurationStamp::read(tool), first);

    std::ofstream(folder / "shared.json") << R"({"currentContext": "tidewell"})";
    const auto edited = DockerConfigurationStamp::read(tool);
    EXPECT_NE(edited, first) << "the linked configuration file was edited";

    // Another program put in place of the one the link names.
    std::ofstream(folder / "docker-2") << "#!/bin/sh\n";
    fs::rename(folder / "docker-2", folder / "docker-1");
    EXPECT_NE(DockerConfigurationStamp::read(tool), edited) << "the linked tool was replaced";
}

} // namespace
} // namespace tidewell
