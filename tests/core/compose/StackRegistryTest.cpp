#include "core/compose/StackRegistry.h"

#include "core/support/AtomicFile.h"
#include "core/support/StrictJson.h"
#include "support/TemporaryDirectory.h"

#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folders this program flushed while a test watched, each with the names it held then.
std::mutex flushesMutex;
bool watchingFlushes = false;
std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> folderFlushes;

} // namespace

// Takes the place of the C library's fsync in this test program (the core is linked in
// statically), so that the folder flushes of a save can be seen; each is passed on.
extern "C" int fsync(int fd) {
    static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    std::lock_guard lock(flushesMutex);
    struct stat info {};
    if (watchingFlushes && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        const auto folder = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd));
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        folderFlushes.emplace_back(folder, std::move(names));
    }
    return next(fd);
}

namespace tidewell {
namespace {

namespace fs = std::filesystem;

Uuid uuid(const char* text) {
    return *Uuid::parse(text);
}

std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ComposeStackTest, SuggestedName) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"/Users/me/My Project/docker-compose.yml", "my-project"},
        {"/srv/app.beta/compose.yaml", "app-beta"},
        {"/srv/--x--/compose.yaml", "x"},
        {"/srv/a - b/compose.yaml", "a---b"},
        {"/srv/\xC3\xBCn\xC3\xAF"
         "c\xC3\xB6"
         "d\xC3\xA9/compose.yaml",
         "n-c-d"},
        {"/srv/u\xCC\x88nic/compose.yaml", "nic"},
        {"/srv/Caf\xC3\xA9 Bar/compose.yaml", "caf-bar"},
        {"/srv/.../compose.yaml", "stack"},
        {"/compose.yaml", "stack"},
        {"/srv/Web_2/compose.yaml", "web_2"},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(ComposeStack::suggestedName(path), name) << path;
    }
}

TEST(ComposeStackTest, DerivedValues) {
    const ComposeStack stack(Uuid::random(), "shop", "/srv/shop/compose.yaml",
                             {"/srv/shop/dev.yaml", "/srv/shop/ci.yaml"});
    EXPECT_EQ(stack.projectDirectory(), fs::path("/srv/shop"));
    EXPECT_EQ(stack.composeFiles(),
              (std::vector<fs::path>{"/srv/shop/compose.yaml", "/srv/shop/dev.yaml",
                                     "/srv/shop/ci.yaml"}));
}

TEST(UuidTest, TextForms) {
    const Uuid id = uuid("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    EXPECT_EQ(id.text(), "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(Uuid::parse(id.text()), id);
    for (const char* bad :
         {"", "0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4",
          "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4g", "0a1b2c3d_4e5f-4a6b-8c7d-9e0f1a2b3c4d"}) {
        EXPECT_FALSE(Uuid::parse(bad).has_value()) << bad;
    }
    const Uuid fresh = Uuid::random();
    EXPECT_NE(fresh, Uuid::random());
    EXPECT_EQ(fresh.text()[14], '4');
}

TEST(StackRegistryTest, ExactFormat) {
    EXPECT_EQ(StackRegistry::encode({}), "[]");
    const ComposeStack stack(uuid("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), "My \"shop\"",
                             "/Users/me/My Project/compose.yaml", {"/srv/a+b/dev.yaml"});
    EXPECT_EQ(StackRegistry::encode({stack}),
              R"([{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","name":"My \"shop\"",)"
              R"("fileURL":"file:\/\/\/Users\/me\/My%20Project\/compose.yaml",)"
              R"("overrideFiles":["file:\/\/\/srv\/a%2Bb\/dev.yaml"]}])");
    const ComposeStack plain(uuid("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), "a", "/a/b.yml");
    EXPECT_NE(StackRegistry::encode({plain}).find(R"("overrideFiles":[])"), std::string::npos);
}

TEST(StackRegistryTest, Reading) {
    // Either letter case, a missing or null "overrideFiles", unknown keys and unescaped slashes.
    const auto stacks = StackRegistry::decode(
        R"([{"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","name":"a","fileURL":"file:///a/b%20c.yml",)"
        R"("extra":1},)"
        R"({"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4E","name":"b","fileURL":"file://localhost/x.yml",)"
        R"("overrideFiles":null}])");
    ASSERT_EQ(stacks.size(), 2u);
    EXPECT_EQ(stacks[0],
              ComposeStack(uuid("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"), "a", "/a/b c.yml"));
    EXPECT_EQ(stacks[1].fileURL, fs::path("/x.yml"));
    EXPECT_TRUE(stacks[1].overrideFiles.empty());

    const std::string good = R"({"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","name":"a",)"
                             R"("fileURL":"file:///a.yml"})";
    for (
        const std::string& bad : std::vector<std::string>{
            std::string(R"({"a":1})"),
            "[" + good + R"(,{"id":"not-a-uuid","name":"b","fileURL":"file:///b.yml"}])",
            std::string(R"([{"name":"a","fileURL":"file:///a.yml"}])"),
            std::string(
                R"([{"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","name":1,"fileURL":"file:///a"}])"),
            std::string(
                R"([{"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","name":"a","fileURL":"a b"}])"),
            std::string(
                R"([{"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","name":"a","fileURL":"file:///a%zz"}])"),
            "[" + good.substr(0, good.size() - 1) + R"(,"overrideFiles":[3]}])",
            std::string("[")}) {
        EXPECT_THROW(StackRegistry::decode(bad), json::JsonDecodeError) << bad;
    }
}

TEST(StackRegistryTest, SaveAndLoad) {
    testing::TemporaryDirectory home;
    const fs::path url = home / "Library/Application Support/Tidewell/stacks.json";
    const StackRegistry registry(url);
    EXPECT_TRUE(registry.load().empty());

    const std::vector<ComposeStack> stacks = {
        ComposeStack(Uuid::random(), "shop", "/srv/shop/compose.yaml", {"/srv/shop/dev.yaml"}),
        ComposeStack(Uuid::random(), "blog", "/srv/my blog/compose.yml"),
    };
    registry.save(stacks); // creates the folders, moves the file into place
    EXPECT_EQ(registry.load(), stacks);
    ::chmod(url.c_str(), 0600);

    registry.save({stacks[1]}); // replaces the file
    EXPECT_EQ(registry.load(), std::vector<ComposeStack>{stacks[1]});
    EXPECT_EQ(folderEntries(url.parent_path()), std::vector<std::string>{"stacks.json"});
    struct stat info {};
    ASSERT_EQ(::stat(url.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    registry.save({});
    EXPECT_EQ(readFile(url), "[]");
}

// The list is the user's alone: a new file is written 0600, one left readable to others is
// tightened, and one the user made stricter stays so.
TEST(StackRegistryTest, TheFileIsPrivate) {
    testing::TemporaryDirectory home;
    const fs::path url = home / "Library/Application Support/Tidewell/stacks.json";
    const StackRegistry registry(url);
    const struct {
        std::optional<mode_t> before;
        mode_t after;
    } cases[] = {{std::nullopt, 0600}, {0644, 0600}, {0664, 0600}, {0400, 0400}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.before ? std::to_string(*each.before) : "new");
        fs::remove(url);
        if (each.before) {
            registry.save({});
            ASSERT_EQ(::chmod(url.c_str(), *each.before), 0);
        }
        registry.save({ComposeStack(Uuid::random(), "shop", "/srv/shop/compose.yaml")});
        struct stat info {};
        ASSERT_EQ(::stat(url.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, each.after);
    }
}

TEST(StackRegistryTest, FailuresLeaveTheFileAlone) {
    testing::TemporaryDirectory home;
    // The folder cannot be created: a file stands where it should be.
    writeFileAtomically(home / "Library", "x");
    const StackRegistry blocked(home / "Library/Tidewell/stacks.json");
    EXPECT_THROW(blocked.save({}), FileError);

    // The file cannot be replaced: a folder stands in its place. No temporary file remains.
    fs::create_directories(home / "data/stacks.json/inner");
    const StackRegistry registry(home / "data/stacks.json");
    EXPECT_THROW(registry.save({}), FileError);
    EXPECT_EQ(folderEntries(home / "data"), std::vector<std::string>{"stacks.json"});

    // Text that is not valid UTF-8 cannot be encoded; the old file stays.
    const StackRegistry good(home / "good/stacks.json");
    const ComposeStack stack(Uuid::random(), "ok", "/a.yml");
    good.save({stack});
    EXPECT_THROW(good.save({ComposeStack(Uuid::random(), "bad\xff", "/a.yml")}),
                 StackEncodingError);
    EXPECT_EQ(good.load(), std::vector<ComposeStack>{stack});
    EXPECT_EQ(folderEntries(home / "good"), std::vector<std::string>{"stacks.json"});

    writeFileAtomically(home / "good/stacks.json", "[{]");
    EXPECT_THROW(good.load(), json::JsonDecodeError);
}

// A registry kept elsewhere through a link (relative or absolute) stays a link: the file it
// names takes the list, with its mode, and both folders are left without staging files. The
// rename is flushed to disk in the folder that holds the file.
TEST(StackRegistryTest, ALinkedRegistryStaysALinkAndTheSaveIsFlushed) {
    testing::TemporaryDirectory home;
    const fs::path folder = home / "Library/Application Support/Tidewell";
    fs::create_directories(folder);
    fs::create_directories(home / "dotfiles");
    const fs::path real = home / "dotfiles/stacks.json";
    const ComposeStack stack(Uuid::random(), "shop", "/srv/shop/compose.yaml");
    for (const fs::path& target : {fs::path("../../../dotfiles/stacks.json"), real}) {
        SCOPED_TRACE(target.string());
        fs::remove(folder / "stacks.json");
        writeFileAtomically(real, "[]", 0600);
        fs::create_symlink(target, folder / "stacks.json");
        const StackRegistry registry(folder / "stacks.json");
        {
            std::lock_guard lock(flushesMutex);
            folderFlushes.clear();
            watchingFlushes = true;
        }
        registry.save({stack});
        {
            std::lock_guard lock(flushesMutex);
            watchingFlushes = false;
            ASSERT_FALSE(folderFlushes.empty());
            EXPECT_EQ(folderFlushes.back().first, fs::canonical(home / "dotfiles"));
            EXPECT_EQ(folderFlushes.back().second, std::vector<std::string>{"stacks.json"});
        }
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "stacks.json")));
        EXPECT_EQ(fs::read_symlink(folder / "stacks.json"), target);
        EXPECT_EQ(StackRegistry::decode(readFile(real)), std::vector<ComposeStack>{stack});
        EXPECT_EQ(registry.load(), std::vector<ComposeStack>{stack});
        struct stat info {};
        ASSERT_EQ(::stat(real.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"stacks.json"});
        EXPECT_EQ(folderEntries(home / "dotfiles"), std::vector<std::string>{"stacks.json"});
    }
}

// A run as root (sudo keeping the user's home) must not hand the user's list to root: the user
// could no longer read it.
TEST(StackRegistryTest, ASaveKeepsTheOwnerOfTheList) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can make a file of another owner";
    }
    testing::TemporaryDirectory home;
    const StackRegistry registry(home / "stacks.json");
    registry.save({});
    ASSERT_EQ(::chown((home / "stacks.json").c_str(), 65534, 65534), 0);
    const ComposeStack stack(Uuid::random(), "shop", "/srv/shop/compose.yaml");
    registry.save({stack});
    struct stat info {};
    ASSERT_EQ(::stat((home / "stacks.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(registry.load(), std::vector<ComposeStack>{stack});
}

TEST(StackRegistryTest, EveryAbsoluteLocationReadsBackAsSaved) {
    testing::TemporaryDirectory home;
    const StackRegistry registry(home / "stacks.json");
    const std::vector<const char*> locations = {
        "/srv/my shop/compose.yaml",
        "/srv/100%/compose.yaml",
        "/srv/a#b/compose.yaml",
        "/srv/what?/compose.yaml",
        "/srv/\xC3\xBC"
        "ber/compose.yaml",
        "/srv/folder/",
        "/srv/%41/x.yaml",
        "/srv/a\\b/[x]/{y}|z.yaml",
        "/",
    };
    for (const char* location : locations) {
        const std::vector<ComposeStack> stacks = {
            ComposeStack(Uuid::random(), "s", location, {location, "/o.yaml"})};
        registry.save(stacks);
        EXPECT_EQ(registry.load(), stacks) << location;
    }
}

TEST(StackRegistryTest, RefusesALocationThatWouldNotReadBack) {
    testing::TemporaryDirectory home;
    const StackRegistry registry(home / "stacks.json");
    const ComposeStack kept(Uuid::random(), "kept", "/srv/kept/compose.yaml");
    registry.save({kept});
    const std::string before = readFile(home / "stacks.json");

    using Stacks = std::vector<ComposeStack>;
    const std::vector<Stacks> refused = {
        {kept, ComposeStack(Uuid::random(), "empty", "")},
        {kept, ComposeStack(Uuid::random(), "relative", "relative/compose.yaml")},
        {kept, ComposeStack(Uuid::random(), "dot", "./compose.yaml")},
        {ComposeStack(Uuid::random(), "nul", std::string("/a\0b.yaml", 9))},
        {ComposeStack(Uuid::random(), "override", "/a.yaml", {"dev.yaml"})},
    };
    for (const auto& stacks : refused) {
        EXPECT_THROW(registry.save(stacks), StackLocationError) << stacks.back().name;
        EXPECT_EQ(readFile(home / "stacks.json"), before);
        EXPECT_EQ(folderEntries(home.path()), std::vector<std::string>{"stacks.json"});
    }
    try {
        registry.save({ComposeStack(Uuid::random(), "web", "web/compose.yaml")});
        ADD_FAILURE() << "a relative location was saved";
    } catch (const StackLocationError& error) {
        EXPECT_EQ(error.message(), "The stack \"web\" cannot be saved: its compose file location "
                                   "\"web/compose.yaml\" is not an absolute path.");
    }
}

TEST(StackRegistryTest, SettingAsideNeverReplacesAFile) {
    testing::TemporaryDirectory home;
    const StackRegistry registry(home / "stacks.json");
    // 2025-01-31 23:59:59 UTC
    const auto when = std::chrono::system_clock::from_time_t(1738367999);
    writeFileAtomically(home / "stacks.json", "[{]");
    writeFileAtomically(home / "stacks.unreadable-20250131T235959Z.json", "older");

    const fs::path moved = registry.setAside(when);
    EXPECT_EQ(moved, home / "stacks.unreadable-20250131T235959Z-2.json");
    EXPECT_EQ(readFile(moved), "[{]");
    EXPECT_EQ(readFile(home / "stacks.unreadable-20250131T235959Z.json"), "older");
    EXPECT_FALSE(fs::exists(home / "stacks.json"));

    // Nothing to move: the error names the file and nothing appears.
    EXPECT_THROW(registry.setAside(when), FileError);
    EXPECT_EQ(folderEntries(home.path()).size(), 2u);
}

TEST(StackRegistryTest, DefaultLocation) {
    EXPECT_TRUE(StackRegistry::defaultURL().string().ends_with(
        "/Library/Application Support/Tidewell/stacks.json"));
}

} // namespace
} // namespace tidewell
