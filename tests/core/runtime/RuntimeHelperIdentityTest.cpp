#include "core/runtime/RuntimeHelperIdentity.h"

#include "core/support/AtomicFile.h"
#include "core/support/Sha256.h"
#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(RuntimeHelperIdentityTest, DigestCoversTheWholeFile) {
    testing::TemporaryDirectory folder;
    const std::string firstMegabyte(1 << 20, 'a');
    write(folder / "one", firstMegabyte + "tail one");
    write(folder / "two", firstMegabyte + "tail two");
    write(folder / "empty", "");

    const auto one = RuntimeHelperIdentity::read((folder / "one").string(), "1.0");
    const auto two = RuntimeHelperIdentity::read((folder / "two").string(), "1.0");
    ASSERT_TRUE(one && two);
    EXPECT_NE(one->digest, two->digest);
    EXPECT_EQ(one->digest, sha256Hex(firstMegabyte + "tail one").substr(0, 16));
    EXPECT_EQ(RuntimeHelperIdentity::read((folder / "empty").string(), "2.0"),
              (RuntimeHelperIdentity{"2.0", "e3b0c44298fc1c14"}));
    EXPECT_EQ(RuntimeHelperIdentity::read((folder / "missing").string(), "1.0"), std::nullopt);
    // A folder opens but cannot be read: no identity at all, rather than the digest of nothing.
    EXPECT_EQ(RuntimeHelperIdentity::read(folder.path().string(), "1.0"), std::nullopt);
}

TEST(RuntimeHelperIdentityTest, StoreWritesAndReadsBackAtomically) {
    testing::TemporaryDirectory folder;
    const auto path = folder / "not/yet/runtime-helper.json";
    RuntimeHelperIdentityStore store{path.string()};
    EXPECT_EQ(store.load(), std::nullopt);

    store.save({"1.0", "0123456789abcdef"});
    EXPECT_EQ(readFile(path), R"({"bundleVersion":"1.0","digest":"0123456789abcdef"})");
    store.save({"1.1", "fedcba9876543210"});
    EXPECT_EQ(store.load(), (RuntimeHelperIdentity{"1.1", "fedcba9876543210"}));
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);

    write(path, R"({"bundleVersion":"1","digest":"d","extra":3})");
    EXPECT_EQ(store.load(), (RuntimeHelperIdentity{"1", "d"}));
    for (const std::string bad : {R"({"bundleVersion":"1"})", R"({"bundleVersion":"1","digest":5})",
                                  "not json", "[]", ""}) {
        write(path, bad);
        EXPECT_EQ(store.load(), std::nullopt) << bad;
    }

    // A folder that cannot be made: the error reaches the caller.
    write(folder / "file", "x");
    RuntimeHelperIdentityStore blocked{(folder / "file/runtime-helper.json").string()};
    EXPECT_THROW(blocked.save({"1", "d"}), FileError);

    EXPECT_EQ(RuntimeHelperIdentityStore::defaultPath(),
              std::string(std::getenv("HOME")) +
                  "/Library/Application Support/Tidewell/runtime-helper.json");
}

TEST(RuntimeHelperIdentityTest, Staleness) {
    const RuntimeHelperIdentity current{"1.0", "aaaa"};
    struct Case {
        bool serving;
        std::optional<RuntimeHelperIdentity> recorded;
        std::optional<RuntimeHelperIdentity> current;
        bool restart;
    };
    const std::vector<Case> cases{
        {true, current, current, false},
        {true, RuntimeHelperIdentity{"1.0", "bbbb"}, current, true},
        {true, RuntimeHelperIdentity{"0.9", "aaaa"}, current, true},
        {true, std::nullopt, current, true},
        {false, std::nullopt, current, false},
        {true, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RuntimeStaleness::needsRestart(c.serving, c.recorded, c.current), c.restart);
    }
}

} // namespace
} // namespace tidewell
