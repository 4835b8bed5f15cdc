#include "core/runtime/BridgeFolder.h"

#include "support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tidewell {
namespace {

namespace fs = std::filesystem;

TEST(BridgeFolderTest, OnlyARealFolderOfThisUsersOwnIsTrusted) {
    testing::TemporaryDirectory home{"twbf"};
    fs::create_directory(home / "own");
    fs::create_directory(home / "foreign");
    // Tests run as root: the folder is handed to nobody.
    ASSERT_EQ(::chown((home / "foreign").c_str(), 65534, 65534), 0);
    fs::create_directory_symlink(home / "own", home / "link");
    fs::create_directory_symlink(home / "gone", home / "dangling");
    std::ofstream(home / "file") << "not a folder";

    const std::string own = "; it must be a folder of this user's own";
    const auto named = [&](const std::string& name) {
        return "the Docker socket's folder " + (home / name).string();
    };
    const struct {
        std::string name;
        std::optional<std::string> refusal;
    } cases[] = {
        {"own", std::nullopt},
        {"missing", std::nullopt},
        {"link", named("link") + " is a symbolic link" + own},
        {"dangling", named("dangling") + " is a symbolic link" + own},
        {"foreign", named("foreign") + " belongs to another user" + own},
        {"file", named("file") + " is not a folder"},
        {"file/below", named("file/below") + " cannot be examined: Not a directory"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(BridgeFolder::refusal((home / each.name).string()), each.refusal) << each.name;
    }
}

} // namespace
} // namespace tidewell
