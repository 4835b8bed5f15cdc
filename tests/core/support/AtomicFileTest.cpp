#include "core/support/AtomicFile.h"

#include "core/support/Sha256.h"
#include "support/FileAccessAs.h"
#include "support/TemporaryDirectory.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What this program flushed while a test watched: for a folder, the names it held at that moment
// (which tells whether the flush came after the rename); for a file, nothing.
struct Flush {
    bool folder = false;
    std::vector<std::string> names;
};
std::mutex flushesMutex;
bool watchingFlushes = false;
std::vector<Flush> flushes;
// In a child that saves for a test: where it says that it is flushing a file, and then waits
// there to be killed.
int holdAtFileFlush = -1;

} // namespace

// Takes the place of the C library's fsync in this test program (the core is linked in
// statically), so that the flushes the file code makes can be seen; each is passed on.
extern "C" int fsync(int fd) {
    static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    if (struct stat held{};
        holdAtFileFlush >= 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode)) {
        (void)!::write(holdAtFileFlush, "f", 1);
        for (;;) {
            ::pause();
        }
    }
    std::lock_guard lock(flushesMutex);
    struct stat info {};
    if (watchingFlushes && ::fstat(fd, &info) == 0) {
        Flush flush;
        flush.folder = S_ISDIR(info.st_mode);
        if (flush.folder) {
            char link[64];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            for (const auto& entry :
                 std::filesystem::directory_iterator(std::filesystem::read_symlink(link))) {
                flush.names.push_back(entry.path().filename().string());
            }
            std::sort(flush.names.begin(), flush.names.end());
        }
        flushes.push_back(std::move(flush));
    }
    return next(fd);
}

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

// What sits at the user's path may be anything: only a regular file is read, within the limit,
// and a refusal is a FileError like any unreadable file, never a wait or an endless read.
TEST(AtomicFileTest, OnlyARegularFileWithinTheLimitIsRead) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        // Makes what is to be read in `folder`; returns its path.
        std::function<fs::path(const fs::path& folder)> plant;
        // Whether what was read is right; null: refused.
        std::function<bool(const std::string&)> reads;
    } cases[] = {
        {"a pipe nobody writes to",
         [](const fs::path& folder) {
             EXPECT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
             return folder / "pipe";
         },
         nullptr},
        {"a link to /dev/zero",
         [](const fs::path& folder) {
             fs::create_symlink("/dev/zero", folder / "zero");
             return folder / "zero";
         },
         nullptr},
        // A device, though a read of it ends at once as an empty file's does.
        {"a link to /dev/null",
         [](const fs::path& folder) {
             fs::create_symlink("/dev/null", folder / "null");
             return folder / "null";
         },
         nullptr},
        {"a socket",
         [](const fs::path& folder) {
             const fs::path path = folder / "socket";
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::memcpy(address.sun_path, path.c_str(), path.native().size());
             const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
             return path;
         },
         nullptr},
        {"a file over the limit",
         [](const fs::path& folder) {
             writeFileAtomically(folder / "large", "");
             fs::resize_file(folder / "large", readFileLimit + 1);
             return folder / "large";
         },
         nullptr},
        {"a file of the limit",
         [](const fs::path& folder) {
             writeFileAtomically(folder / "large", "");
             fs::resize_file(folder / "large", readFileLimit);
             return folder / "large";
         },
         [](const std::string& bytes) { return bytes.size() == readFileLimit; }},
        {"a link to a regular file",
         [](const fs::path& folder) {
             writeFileAtomically(folder / "real.json", "{}");
             fs::create_symlink("real.json", folder / "link.json");
             return folder / "link.json";
         },
         [](const std::string& bytes) { return bytes == "{}"; }},
        // Its size says 0.
        {"a file of the proc file system", [](const fs::path&) { return "/proc/self/status"; },
         [](const std::string& bytes) { return bytes.starts_with("Name:"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryDirectory folder;
        const fs::path path = c.plant(folder.path());
        auto reading = std::async(std::launch::async, [&] { return readFileIfExists(path); });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the read waits";
            // A writer that comes and goes lets a read stuck on a pipe end.
            ::close(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        }
        if (c.reads) {
            const auto bytes = reading.get();
            ASSERT_TRUE(bytes);
            EXPECT_TRUE(c.reads(*bytes));
        } else {
            EXPECT_THROW(reading.get(), FileError);
            EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << "left where it is";
        }
    }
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

// The flushes a call makes: the file's own, then its folder's once the new name is in place.
template <typename Write> std::vector<Flush> flushesOf(Write write) {
    {
        std::lock_guard lock(flushesMutex);
        flushes.clear();
        watchingFlushes = true;
    }
    write();
    std::lock_guard lock(flushesMutex);
    watchingFlushes = false;
    return flushes;
}

TEST(AtomicFileTest, TheFolderIsFlushedAfterTheRename) {
    testing::TemporaryDirectory folder;
    const auto path = folder / "stacks.json";
    writeFileAtomically(path, "first");
    for (auto write : std::vector<std::function<void()>>{
             [&] { writeFileAtomically(path, "second"); },
             [&] { EXPECT_TRUE(replaceFileIfUnchanged(path, "third", "second")); }}) {
        const std::vector<Flush> seen = flushesOf(write);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_FALSE(seen[0].folder);
        EXPECT_TRUE(seen[1].folder);
        EXPECT_EQ(seen[1].names, std::vector<std::string>{"stacks.json"});
    }
    EXPECT_EQ(readFile(path), "third");
}

TEST(AtomicFileTest, AReplacementOnlyLandsOnTheFileItWasMadeFor) {
    testing::TemporaryDirectory folder;
    const auto path = folder / "compose.yaml";
    struct Case {
        std::optional<std::string> before; // absent: no file
        std::optional<std::string> expected;
        bool lands;
    };
    const std::vector<Case> cases = {
        {"mine\n", "mine\n", true},         {"changed meanwhile\n", "mine\n", false},
        {std::nullopt, std::nullopt, true}, {"appeared meanwhile\n", std::nullopt, false},
        {std::nullopt, "mine\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.value_or("(no file)") + " / " + c.expected.value_or("(no file)"));
        std::filesystem::remove(path);
        if (c.before) {
            writeFileAtomically(path, *c.before);
        }
        EXPECT_EQ(replaceFileIfUnchanged(path, "edited\n", c.expected), c.lands);
        EXPECT_EQ(readFileIfExists(path),
                  c.lands ? std::optional<std::string>("edited\n") : c.before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}),
                  c.before || c.lands ? 1 : 0);
    }
}

TEST(AtomicFileTest, AReplacementKeepsTheOwnerAndMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can make a file of another owner";
    }
    testing::TemporaryDirectory folder;
    const auto path = folder / "compose.yaml";
    for (auto write : std::vector<std::function<void()>>{
             [&] { writeFileAtomically(path, "edited\n"); },
             [&] { EXPECT_TRUE(replaceFileIfUnchanged(path, "again\n", "edited\n")); }}) {
        if (!std::filesystem::exists(path)) {
            writeFileAtomically(path, "mine\n");
        }
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        write();
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
}

// A document the user made read-only is not theirs to change through the program, although the
// rename that replaces it needs only the folder: it stays as it was, also when the program runs
// as root, which may write any file. The plain write, which the program's own state files use, is
// not affected.
TEST(AtomicFileTest, AReplacementLeavesADocumentTheUserMayNotWriteAlone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can act as another user here";
    }
    const uid_t user = 65534;
    const struct {
        const char* name;
        mode_t file;
        mode_t folder;
        bool asRoot;
        std::optional<int> refusal;
    } cases[] = {
        {"writable", 0644, 0755, false, std::nullopt},
        {"read-only file", 0444, 0755, false, EACCES},
        {"read-only folder", 0644, 0555, false, EACCES},
        {"writable, as root", 0644, 0755, true, std::nullopt},
        {"writable by others only, as root", 0442, 0755, true, std::nullopt},
        {"read-only file, as root", 0444, 0755, true, EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryDirectory root;
        const auto folder = root / "project";
        std::filesystem::create_directories(folder);
        const auto path = folder / "compose.yaml";
        writeFileAtomically(path, "mine\n", c.file);
        ASSERT_EQ(::chown(path.c_str(), user, user), 0);
        ASSERT_EQ(::chown(folder.c_str(), user, user), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
        ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
        std::optional<int> refusal;
        {
            std::optional<testing::FileAccessAs> asUser;
            if (!c.asRoot) {
                asUser.emplace(user);
            }
            try {
                EXPECT_TRUE(replaceFileIfUnchanged(path, "edited\n", "mine\n"));
            } catch (const FileError& error) {
                refusal = error.number();
                // The file, or the folder that cannot take the new one.
                EXPECT_TRUE(error.path().starts_with(folder.string())) << error.path();
            }
        }
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(readFile(path), c.refusal ? "mine\n" : "edited\n");
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.file);
        EXPECT_EQ(info.st_uid, user);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    }
}

// Whatever a user's path names that is not a file (a pipe, a device behind a link) is refused,
// never renamed over.
TEST(AtomicFileTest, AReplacementNeverLandsOnWhatIsNotAFile) {
    testing::TemporaryDirectory folder;
    namespace fs = std::filesystem;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    fs::create_symlink("pipe", folder / "linked-pipe");
    for (const fs::path& path : {folder / "pipe", resolvedLinkTarget(folder / "linked-pipe")}) {
        EXPECT_THROW(writeFileAtomically(path, "x"), FileError) << path;
        EXPECT_THROW(replaceFileIfUnchanged(path, "x", std::nullopt), FileError) << path;
    }
    EXPECT_TRUE(fs::is_fifo(folder / "pipe"));
    EXPECT_TRUE(fs::is_symlink(folder / "linked-pipe"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

TEST(AtomicFileTest, LinksAreFollowedToTheFileTheyName) {
    testing::TemporaryDirectory folder;
    namespace fs = std::filesystem;
    fs::create_directories(folder / "real");
    writeFileAtomically(folder / "real/compose.yaml", "x");
    fs::create_symlink("real/compose.yaml", folder / "relative.yaml");
    fs::create_symlink(folder / "relative.yaml", folder / "chain.yaml");
    fs::create_symlink("real/missing.yaml", folder / "dangling.yaml");
    fs::create_symlink("loop-b.yaml", folder / "loop-a.yaml");
    fs::create_symlink("loop-a.yaml", folder / "loop-b.yaml");
    EXPECT_EQ(resolvedLinkTarget(folder / "real/compose.yaml"), folder / "real/compose.yaml");
    EXPECT_EQ(resolvedLinkTarget(folder / "relative.yaml"), folder / "real/compose.yaml");
    EXPECT_EQ(resolvedLinkTarget(folder / "chain.yaml"), folder / "real/compose.yaml");
    EXPECT_EQ(resolvedLinkTarget(folder / "dangling.yaml"), folder / "real/missing.yaml");
    EXPECT_EQ(resolvedLinkTarget(folder / "absent.yaml"), folder / "absent.yaml");
    EXPECT_THROW(resolvedLinkTarget(folder / "loop-a.yaml"), FileError);
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `save` in a child process that says when it is flushing the new bytes (they are all
// written, nothing is renamed yet) and then waits there; it is killed with SIGKILL at that point.
void killMidSave(const std::function<void()>& save) {
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(report[0]);
        holdAtFileFlush = report[1];
        try {
            save();
        } catch (...) {
        }
        ::_exit(3); // the save ended without flushing: the parent sees the pipe close
    }
    ::close(report[1]);
    char said = 0;
    const ssize_t n = ::read(report[0], &said, 1);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(report[0]);
    EXPECT_EQ(n, 1) << "the child never got to flushing its save";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// A save killed between writing its bytes and putting them in place leaves the file as it was and
// nothing beside it, whichever way it saves; a save after it finds nothing to clear either.
TEST(AtomicFileTest, ASaveKilledOnTheWayLeavesNothingBehind) {
    testing::TemporaryDirectory folder;
    const auto path = folder / "compose.yaml";
    writeFileAtomically(path, "services: {}\n");
    const std::string large(4 * 1024 * 1024, 'x');
    const std::vector<std::pair<const char*, std::function<void()>>> saves = {
        {"write", [&] { writeFileAtomically(path, large); }},
        {"replace if unchanged", [&] { replaceFileIfUnchanged(path, large, "services: {}\n"); }},
        {"create", [&] { createFileAtomically(folder / "new.yaml", large); }},
    };
    for (const auto& [name, save] : saves) {
        SCOPED_TRACE(name);
        killMidSave(save);
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"compose.yaml"});
        EXPECT_EQ(readFile(path), "services: {}\n");
        writeFileAtomically(path, "services: {}\n");
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"compose.yaml"});
    }
}

// What a killed save left (by an older build, or on a file system where a staging file has a name
// from the start) goes with the next save of the same file: only files of that file's staging
// pattern, of this user, with no other name, old enough that no save is still writing them, and
// not held by a save that is running.
TEST(AtomicFileTest, ASaveRemovesWhatKilledSavesOfItsFileLeft) {
    namespace fs = std::filesystem;
    testing::TemporaryDirectory folder;
    const auto path = folder / "compose.yaml";
    writeFileAtomically(path, "services: {}\n");
    const auto make = [&](const std::string& name) {
        std::ofstream(folder / name) << "staged";
        return folder / name;
    };
    const auto age = [&](const std::string& name) {
        const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    const std::vector<std::string> gone = {".compose.yaml.tmp-Ab12Cd", ".compose.yaml.tmp-zzzzzz"};
    for (const auto& name : gone) {
        make(name);
        age(name);
    }
    std::vector<std::string> kept = {
        ".compose.yaml.tmp-Fresh1",  // young: a save may be writing it
        ".compose.yaml.tmp-Held12",  // held by a save that runs
        ".compose.yaml.tmp-Ab12C",   // not the pattern
        ".compose.yaml.tmp-Ab12Cd7", // not the pattern
        ".compose.yaml.tmp-Ab_2Cd",  // not the pattern
        ".other.yaml.tmp-Ab12Cd",    // another file's
        "compose.yaml.tmp-Ab12Cd",   // not hidden
        ".compose.yaml.tmp-Twice1",  // has another name
        ".compose.yaml.tmp-Link12",  // a link
        ".compose.yaml.tmp-Dir123",  // a folder
        "twice",
        "compose.yaml",
    };
    for (const auto& name : kept) {
        if (name == ".compose.yaml.tmp-Link12") {
            fs::create_symlink(folder / "compose.yaml", folder / name);
        } else if (name == ".compose.yaml.tmp-Dir123") {
            fs::create_directory(folder / name);
        } else if (name == "twice") {
            fs::create_hard_link(folder / ".compose.yaml.tmp-Twice1", folder / name);
        } else if (name != "compose.yaml") {
            make(name);
        }
        if (name != ".compose.yaml.tmp-Fresh1" && name != "compose.yaml") {
            age(name);
        }
    }
    if (::geteuid() == 0) {
        kept.push_back(".compose.yaml.tmp-Nobody"); // another user's
        make(kept.back());
        ASSERT_EQ(::chown((folder / kept.back()).c_str(), 65534, 65534), 0);
        age(kept.back());
    }
    // A save that runs in another process holds its staging file.
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open((folder / ".compose.yaml.tmp-Held12").c_str(), O_RDONLY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
            ::_exit(1);
        }
        (void)!::write(report[1], "h", 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(report[1]);
    char held = 0;
    ASSERT_EQ(::read(report[0], &held, 1), 1);
    ::close(report[0]);

    writeFileAtomically(path, "services:\n");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(namesIn(folder.path()), kept);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    // The other saves clear their file's leftovers too.
    const std::vector<std::pair<std::string, std::function<void()>>> saves = {
        {"compose.yaml", [&] { EXPECT_TRUE(replaceFileIfUnchanged(path, "x\n", "services:\n")); }},
        {"new.yaml", [&] { EXPECT_TRUE(createFileAtomically(folder / "new.yaml", "x\n")); }},
    };
    for (const auto& [file, save] : saves) {
        SCOPED_TRACE(file);
        const std::string leftover = "." + file + ".tmp-Left01";
        make(leftover);
        age(leftover);
        save();
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / leftover)));
    }
}

TEST(AtomicFileTest, Sha256MatchesKnownDigests) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
} // namespace tidewell
