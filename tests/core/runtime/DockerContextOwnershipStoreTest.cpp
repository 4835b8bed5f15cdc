#include "core/runtime/DockerContextOwnershipStore.h"

#include "core/runtime/RuntimeHelperIdentity.h"
#include "core/support/AtomicFile.h"
#include "support/TemporaryDirectory.h"

#include <functional>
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

// What the user reads when a store cannot do its job: sentences, the same one for the same
// failure in the ownership store and the identity store.
TEST(DockerContextOwnershipStoreTest, FailuresReadAsTheSameSentencesInBothStores) {
    testing::TemporaryDirectory folder;
    writeFileAtomically(folder / "plain", "x");
    const auto blocked = folder / "plain" / "deeper";
    fs::create_directories(folder / "taken" / "record.json");
    const auto taken = folder / "taken" / "record.json";

    const DockerContextOwnershipStore ownershipInBlocked{blocked / "record.json"};
    const RuntimeHelperIdentityStore identityInBlocked{(blocked / "record.json").string()};
    const DockerContextOwnershipStore ownershipOnFolder{taken};
    const RuntimeHelperIdentityStore identityOnFolder{taken.string()};
    const struct {
        const char* what;
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {"ownership: folder",
         [&] {
             ownershipInBlocked.remember({"default", true});
         },
         "Could not create the folder " + blocked.string() + ": Not a directory"},
        {"identity: folder",
         [&] {
             identityInBlocked.save({"1", "d"});
         },
         "Could not create the folder " + blocked.string() + ": Not a directory"},
        {"ownership: replace",
         [&] {
             ownershipOnFolder.remember({"default", true});
         },
         "Could not replace " + taken.string() + ": Is a directory"},
        {"identity: replace",
         [&] {
             identityOnFolder.save({"1", "d"});
         },
         "Could not replace " + taken.string() + ": Is a directory"},
        {"ownership: read", [&] { (void)ownershipOnFolder.ownership(); },
         "Could not read " + taken.string() + ": Is a directory"},
        {"ownership: clear", [&] { ownershipOnFolder.clear(); },
         "Could not remove " + taken.string() + ": Is a directory"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const FileError& error) {
            EXPECT_EQ(errorMessage(error), c.message) << c.what;
        }
    }
    EXPECT_EQ(identityOnFolder.load(), std::nullopt) << "loading never fails";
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
