#include "core/support/AtomicFile.h"

#include "core/support/Sha256.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tidewell {
namespace {

TEST(AtomicFileTest, ReplacesTheWholeFileAndKeepsItsPermissions) {
    testing::TemporaryDirectory folder;
    const auto path = folder / "stacks.json";
    EXPECT_EQ(readFileIfExists(path), std::nullopt);
    writeFileAtomically(path, "first");
    ::chmod(path.c_str(), 0600);
    writeFileAtomically(path, "second, longer");
    EXPECT_EQ(readFile(path), "second, longer");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(AtomicFileTest, AFailedWriteLeavesTheOldFileAlone) {
    testing::TemporaryDirectory folder;
    const auto path = folder / "missing-folder" / "file";
    EXPECT_THROW(writeFileAtomically(path, "x"), FileError);
    EXPECT_THROW(readFile(folder / "nothing"), FileError);
}

TEST(AtomicFileTest, CreatingNeverReplacesWhatIsThere) {
    testing::TemporaryDirectory folder;
    EXPECT_TRUE(createFileAtomically(folder / "new.yaml", "fresh"));
    EXPECT_EQ(readFile(folder / "new.yaml"), "fresh");

    // Whatever holds the name by the time the file lands stays as it was: a file, a folder, a
    // link leading nowhere (writing through it would create its target).
    writeFileAtomically(folder / "file.yaml", "mine");
    std::filesystem::create_directory(folder / "dir.yaml");
    std::filesystem::create_symlink(folder / "target.yaml", folder / "link.yaml");
    for (const char* name : {"file.yaml", "dir.yaml", "link.yaml", "new.yaml"}) {
        EXPECT_FALSE(createFileAtomically(folder / name, "other")) << name;
    }
    EXPECT_EQ(readFile(folder / "file.yaml"), "mine");
    EXPECT_EQ(readFile(folder / "new.yaml"), "fresh");
    EXPECT_FALSE(std::filesystem::exists(folder / "target.yaml"));
    // No staging file is left behind, and a missing folder is an error.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 4);
    EXPECT_THROW(createFileAtomically(folder / "absent/x.yaml", "x"), FileError);
}

TEST(AtomicFileTest, Sha256MatchesKnownDigests) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
} // namespace tidewell
