#include "core/runtime/BridgeFolder.h"

#include "support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tidewell {
namespace {

namespace fs = std::filesystem;

TEST(BridgeFolderTest, OnlyARealFolderOfThisUsersOwnThatNoOneElseMayWriteIsTrusted) {
    testing::TemporaryDirectory home{"twbf"};
    fs::create_directory(home / "own");
    fs::create_directory(home / "foreign");
    // Tests run as root: the folder is handed to nobody.
    ASSERT_EQ(::chown((home / "foreign").c_str(), 65534, 65534), 0);
    fs::create_directory_symlink(home / "own", home / "link");
    fs::create_directory_symlink(home / "gone", home / "dangling");
    std::ofstream(home / "file") << "not a folder";
    // Whoever may write the folder may move our socket aside and bind theirs in its place; the
    // sticky bit keeps ours from being moved, not theirs from taking the name while ours is gone.
    const std::pair<const char*, fs::perms> modes[] = {
        {"0777", fs::perms(0777)}, {"0770", fs::perms(0770)},  {"0720", fs::perms(0720)},
        {"0702", fs::perms(0702)}, {"1777", fs::perms(01777)}, {"1770", fs::perms(01770)},
        {"0755", fs::perms(0755)}, {"0700", fs::perms(0700)},  {"0711", fs::perms(0711)},
        {"2750", fs::perms(02750)}};
    for (const auto& [name, mode] : modes) {
        fs::create_directory(home / name);
        fs::permissions(home / name, mode);
    }

    const std::string own = "; it must be a folder of this user's own";
    const auto named = [&](const std::string& name) {
        return "the Docker socket's folder " + (home / name).string();
    };
    const auto writable = [](const std::string& mode) {
        return " may be written by other users (mode " + mode +
               "); it must be a folder that only this user may write";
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
        {"0777", named("0777") + writable("0777")},
        {"0770", named("0770") + writable("0770")},
        {"0720", named("0720") + writable("0720")},
        {"0702", named("0702") + writable("0702")},
        {"1777", named("1777") + writable("1777")},
        {"1770", named("1770") + writable("1770")},
        {"0755", std::nullopt},
        {"0700", std::nullopt},
        {"0711", std::nullopt},
        {"2750", std::nullopt},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(BridgeFolder::refusal((home / each.name).string()), each.refusal) << each.name;
    }
}

} // namespace
} // namespace tidewell
