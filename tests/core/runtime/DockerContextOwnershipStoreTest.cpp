#include "core/runtime/DockerContextOwnershipStore.h"

#include "core/support/AtomicFile.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace tidewell {
namespace {

namespace fs = std::filesystem;

TEST(DockerContextOwnershipStoreTest, RemembersReadsAndClears) {
    testing::TemporaryDirectory folder;
    const DockerContextOwnershipStore store{folder / "a" / "b" / "ownership.json"};
    EXPECT_EQ(store.ownership(), std::nullopt);
    store.clear();

    store.remember({"default", true});
    EXPECT_EQ(readFile(store.fileURL),
              R"({"previousContext":"default","removeContextOnUninstall":true})");
    EXPECT_EQ(store.ownership(), (DockerContextOwnership{"default", true}));
    store.remember({std::nullopt, false});
    EXPECT_EQ(readFile(store.fileURL), R"({"removeContextOnUninstall":false})");
    EXPECT_EQ(store.ownership(), (DockerContextOwnership{std::nullopt, false}));
    store.clear();
    EXPECT_FALSE(fs::exists(store.fileURL));
}

TEST(DockerContextOwnershipStoreTest, UndecodableFilesReadAsNoRecord) {
    testing::TemporaryDirectory folder;
    const DockerContextOwnershipStore store{folder / "ownership.json"};
    for (const char* contents :
         {"not json", "[]", R"({"previousContext":"x"})", R"({"removeContextOnUninstall":"yes"})",
          R"({"previousContext":7,"removeContextOnUninstall":true})", ""}) {
        writeFileAtomically(store.fileURL, contents);
        EXPECT_EQ(store.ownership(), std::nullopt) << contents;
    }
    writeFileAtomically(store.fileURL,
                        R"({"previousContext":null,"removeContextOnUninstall":true,"x":1})");
    EXPECT_EQ(store.ownership(), (DockerContextOwnership{std::nullopt, true}));
}

TEST(DockerContextOwnershipStoreTest, AFolderInPlaceOfTheFileFailsEveryCall) {
    testing::TemporaryDirectory folder;
    const DockerContextOwnershipStore store{folder / "ownership.json"};
    fs::create_directory(store.fileURL);
    EXPECT_THROW(store.ownership(), FileError);
    EXPECT_THROW(store.remember({"default", true}), FileError);
    EXPECT_THROW(store.clear(), FileError);
    EXPECT_TRUE(fs::is_directory(store.fileURL));

    // A file where the record's folder should be stops `remember` before anything is written.
    const DockerContextOwnershipStore blocked{folder / "plain" / "ownership.json"};
    writeFileAtomically(folder / "plain", "x");
    EXPECT_THROW(blocked.remember({"default", true}), FileError);
}

TEST(DockerContextOwnershipStoreTest, LocationFollowsDockerConfig) {
    const fs::path home = "/home/me";
    const fs::path data = "/home/me/Library/Application Support/Tidewell";
    const fs::path fallback = data / "docker-context-ownership.json";
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const struct {
        std::optional<std::string> dockerConfig;
        fs::path expected;
    } cases[] = {
        {std::nullopt, fallback},
        {"", fallback},
        {"/home/me/.docker", fallback},
        {"/home/me/.docker/", fallback},
        {"/home/me/./.docker", fallback},
        {"/home/me/work/../.docker", fallback},
        {"/opt/dockercfg", data / "docker-context-ownership/opt/dockercfg/ownership.json"},
        {"/opt//dockercfg/./", data / "docker-context-ownership/opt/dockercfg/ownership.json"},
        // Nothing can climb out of the data folder, not even ".." at the root.
        {"/../../etc/x", data / "docker-context-ownership/etc/x/ownership.json"},
        {"/", data / "docker-context-ownership/ownership.json"},
        {"cfg/../../x", data / "docker-context-ownership" /
                            fs::path(cwd).parent_path().relative_path() / "x" / "ownership.json"},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> environment = {{"HOME", "/elsewhere"}};
        if (c.dockerConfig) {
            environment["DOCKER_CONFIG"] = *c.dockerConfig;
        }
        const auto location = DockerContextOwnershipStore::defaultURL(environment, home);
        EXPECT_EQ(location, c.expected) << c.dockerConfig.value_or("<unset>");
        const auto inside = location.lexically_relative(data);
        EXPECT_FALSE(inside.empty() || *inside.begin() == "..") << location;
    }
}

TEST(DockerContextOwnershipStoreTest, DefaultLocationIsUnderTheUsersHome) {
    const auto location = DockerContextOwnershipStore::defaultURL({});
    const char* home = ::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(location, fs::path(home) / "Library/Application Support/Tidewell" /
                            "docker-context-ownership.json");
}

} // namespace
} // namespace tidewell
