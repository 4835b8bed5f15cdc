#include "core/support/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tidewell {

FileError::FileError(std::string operation, std::string path, int number, std::string reason)
    : operation_(std::move(operation)), path_(std::move(path)), number_(number),
      reason_(std::move(reason)) {}

std::optional<std::string> FileError::description() const {
    return "Could not " + operation_ + " " + path_ + ": " + reason();
}

std::string FileError::reason() const {
    return reason_.empty() ? std::string(std::strerror(number_)) : reason_;
}

std::string FileError::rendering() const {
    return "fileError(" + operation_ + ", " + path_ + ", " + std::to_string(number_) + ")";
}

namespace {

class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) {
                ::close(fd_);
            }
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

constexpr std::string_view stagingMarker = ".tmp-";
constexpr std::string_view stagingAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t stagingSuffixLength = 6;

// The name of a staging file for `path`: hidden, after the file, with a random suffix of the
// same form mkostemp gives, so that a leftover of any save of ours reads the same.
std::string stagingPrefix(const std::filesystem::path& path) {
    return "." + path.filename().string() + std::string(stagingMarker);
}

bool isStagingName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + stagingSuffixLength || !name.starts_with(prefix)) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return stagingAlphabet.find(c) != std::string_view::npos; });
}

std::string randomStagingName(const std::filesystem::path& path) {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, stagingAlphabet.size() - 1);
    std::string name = stagingPrefix(path);
    for (std::size_t i = 0; i < stagingSuffixLength; ++i) {
        name += stagingAlphabet[pick(generator)];
    }
    return name;
}

// A staging file left by a save that never finished is removed by a later save of the same file
// only once nothing can still be writing it: each save holds a lock on its staging file for as
// long as it runs (on an unnamed one from before it gets its name), and one written without that
// lock (by an older build, or on a file system that refuses it) is left alone while it is young.
constexpr std::chrono::minutes stagingLeftoverAge{10};
// Staging files are looked for among this many entries of the folder at most: a save beside a
// huge folder's contents stays quick, and a leftover there may stay.
constexpr std::size_t stagingScanLimit = 10000;

// Removes what earlier saves of `path` left in `folder` when they were killed: files of this
// user named as our staging files, no link, no other name, old enough and with no save holding
// them. Failures are ignored: the save itself is done.
void removeStagingLeftovers(const std::filesystem::path& folder,
                            const std::filesystem::path& path) {
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        return;
    }
    DIR* listing = ::fdopendir(folderFd);
    if (listing == nullptr) {
        ::close(folderFd);
        return;
    }
    const std::string prefix = stagingPrefix(path);
    const auto now = std::chrono::system_clock::now();
    std::vector<std::string> leftovers;
    std::size_t seen = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (++seen > stagingScanLimit) {
            break;
        }
        if (isStagingName(entry->d_name, prefix)) {
            leftovers.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : leftovers) {
        struct stat named {};
        if (::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode) || named.st_uid != ::geteuid() || named.st_nlink != 1) {
            continue;
        }
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::seconds(named.st_mtim.tv_sec) +
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(named.st_mtim.tv_nsec)));
        if (now - modified < stagingLeftoverAge) {
            continue;
        }
        FileHandle fd(::openat(folderFd, name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || opened.st_ino != named.st_ino ||
            opened.st_dev != named.st_dev || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        // The name may have been taken meanwhile by a new save, which locked its own file first.
        struct stat again {};
        if (::fstatat(folderFd, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) == 0 &&
            again.st_ino == opened.st_ino && again.st_dev == opened.st_dev) {
            ::unlinkat(folderFd, name.c_str(), 0);
        }
    }
    ::closedir(listing);
}

// The new bytes, written and flushed beside the file they are for. Where the file system can, the
// file has no name until it is complete (`name` empty): a save killed before then leaves nothing.
// Otherwise it carries a staging name from the start.
struct Staged {
    FileHandle fd;
    std::string name;
};

// The path through which an unnamed file is linked into its folder.
std::string descriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

bool canStageUnnamed() {
    // Giving an unnamed file a name goes through the process's descriptors in /proc.
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    return procMounted;
}

// Writes `bytes` to a new staging file in `folder` for `path`, with `mode` and, when `owner` is
// given, that owner and group, flushed to disk. Throws FileError (naming `path`) and leaves
// nothing behind on failure.
Staged stageFile(const std::filesystem::path& folder, const std::filesystem::path& path,
                 std::string_view bytes, mode_t mode, const struct stat* owner) {
    Staged staged{FileHandle(-1), {}};
    if (canStageUnnamed()) {
        // File systems without unnamed files do not all say so the same way: any failure falls
        // back to a named file, and one that is the folder's fails that too.
        staged.fd = FileHandle(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    }
    if (staged.fd.get() < 0) {
        std::string pattern = (folder / (stagingPrefix(path) + "XXXXXX")).string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        staged.fd = FileHandle(::mkostemp(name.data(), O_CLOEXEC));
        if (staged.fd.get() < 0) {
            throw FileError("create a temporary file in", folder.string(), errno);
        }
        staged.name = name.data();
    }
    // Held until this process ends or lets the file go: a later save leaves the file alone.
    // Without locks on this file system the age of a leftover decides alone.
    ::flock(staged.fd.get(), LOCK_EX | LOCK_NB);
    auto fail = [&](const char* operation, int number) {
        if (!staged.name.empty()) {
            ::unlink(staged.name.c_str());
        }
        throw FileError(operation, path.string(), number);
    };
    // The replacement keeps the owner of the file it replaces: a run as root must not hand the
    // user's file to root. Only root may give a file away; anyone else keeps what it can.
    if (owner != nullptr && ::fchown(staged.fd.get(), owner->st_uid, owner->st_gid) != 0 &&
        errno != EPERM) {
        fail("set the owner of", errno);
    }
    if (::fchmod(staged.fd.get(), mode) != 0) {
        fail("set the permissions of", errno);
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(staged.fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("write", errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(staged.fd.get()) != 0) {
        fail("flush", errno);
    }
    return staged;
}

// Links a complete unnamed staging file into the folder under `target`. Returns 0 or the error
// number (EEXIST when the name is taken: a link never replaces anything).
int linkStaged(const Staged& staged, const std::filesystem::path& target) {
    if (::linkat(AT_FDCWD, descriptorPath(staged.fd.get()).c_str(), AT_FDCWD, target.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    return errno;
}

// Gives a complete staging file a name beside `path` that it can be renamed from (a link cannot
// replace the file), and returns that name. Only the rename right after this leaves that name
// for a moment. A named staging file has its name already.
std::string nameStaged(Staged& staged, const std::filesystem::path& folder,
                       const std::filesystem::path& path) {
    if (!staged.name.empty()) {
        return staged.name;
    }
    for (int attempt = 0;; ++attempt) {
        const std::string name = (folder / randomStagingName(path)).string();
        const int error = linkStaged(staged, name);
        if (error == 0) {
            return name;
        }
        if (error != EEXIST || attempt == 100) {
            throw FileError("create a temporary file in", folder.string(), error);
        }
    }
}

// A rename is only durable once the folder that holds the name is on disk too: without this a
// power cut can bring back the old file, or none.
void flushFolder(const std::filesystem::path& folder, const std::filesystem::path& path) {
    FileHandle fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
        throw FileError("flush the folder of", path.string(), errno);
    }
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

} // namespace

namespace {

// The user's own document made read-only stays as it is, as an editor would leave it. Root may
// write any file, so its access check alone would let a run as root replace it: a file without
// any write bit is refused whoever asks.
void refuseUnwritableDocument(const std::filesystem::path& path, const struct stat& existing) {
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        throw FileError("replace", path.string(), EACCES);
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        throw FileError("replace", path.string(), errno);
    }
}

// Stages the new bytes beside `path` (keeping an existing file's owner and the `keptModeBits` of
// its mode), then renames them over it, unless `expected` is given and the file no longer holds
// it: that check runs as late as possible, so whatever another program saved up to then is kept.
// Returns whether the file was replaced.
bool replaceFile(const std::filesystem::path& path, std::string_view bytes, mode_t newFileMode,
                 mode_t keptModeBits, const std::optional<std::string>* expected) {
    const std::filesystem::path folder = folderOf(path);
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    // A link may name a pipe or a device (a registry linked to /dev/zero): renaming over it would
    // replace that node itself, which as root means a device of the whole system.
    if (exists && S_ISDIR(existing.st_mode)) {
        throw FileError("replace", path.string(), EISDIR);
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        throw FileError("replace", path.string(), EINVAL, "it is not a regular file");
    }
    if (expected != nullptr && exists) {
        refuseUnwritableDocument(path, existing);
    }
    Staged staged =
        stageFile(folder, path, bytes, exists ? (existing.st_mode & keptModeBits) : newFileMode,
                  exists ? &existing : nullptr);
    if (expected != nullptr) {
        bool unchanged = false;
        try {
            unchanged = readFileIfExists(path) == *expected;
        } catch (...) {
            if (!staged.name.empty()) {
                ::unlink(staged.name.c_str());
            }
            throw;
        }
        if (!unchanged) {
            if (!staged.name.empty()) {
                ::unlink(staged.name.c_str());
            }
            return false;
        }
    }
    const std::string temporary = nameStaged(staged, folder, path);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int number = errno;
        ::unlink(temporary.c_str());
        throw FileError("replace", path.string(), number);
    }
    flushFolder(folder, path);
    removeStagingLeftovers(folder, path);
    return true;
}

} // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         mode_t newFileMode, mode_t keptModeBits) {
    replaceFile(path, bytes, newFileMode, keptModeBits, nullptr);
}

bool replaceFileIfUnchanged(const std::filesystem::path& path, std::string_view bytes,
                            const std::optional<std::string>& expected, mode_t newFileMode) {
    return replaceFile(path, bytes, newFileMode, 07777, &expected);
}

std::filesystem::path resolvedLinkTarget(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    fs::path current = path;
    // As many links as the system itself follows before it gives up with ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(current, error);
        if (error && error != std::errc::no_such_file_or_directory) {
            throw FileError("look at", current.string(), error.value());
        }
        if (!fs::is_symlink(status)) {
            return current;
        }
        const fs::path target = fs::read_symlink(current, error);
        if (error) {
            throw FileError("read the link", current.string(), error.value());
        }
        current = target.is_absolute() ? target : folderOf(current) / target;
    }
    throw FileError("follow the links of", path.string(), ELOOP);
}

bool createFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                          mode_t newFileMode) {
    const std::filesystem::path folder = folderOf(path);
    Staged staged = stageFile(folder, path, bytes, newFileMode, nullptr);
    int linkError = 0;
    if (staged.name.empty()) {
        linkError = linkStaged(staged, path);
    } else {
        linkError = ::link(staged.name.c_str(), path.c_str()) == 0 ? 0 : errno;
        ::unlink(staged.name.c_str());
    }
    if (linkError == EEXIST) {
        return false;
    }
    if (linkError != 0) {
        throw FileError("create", path.string(), linkError);
    }
    flushFolder(folder, path);
    removeStagingLeftovers(folder, path);
    return true;
}

std::optional<std::string> readFileIfExists(const std::filesystem::path& path) {
    // Without O_NONBLOCK a pipe would hold the open until some writer came; a regular file reads
    // the same either way.
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw FileError("open", path.string(), errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        throw FileError("read", path.string(), errno);
    }
    if (S_ISDIR(info.st_mode)) {
        throw FileError("read", path.string(), EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError("read", path.string(), EINVAL, "it is not a regular file");
    }
    const auto tooLarge = [&] {
        return FileError("read", path.string(), EFBIG,
                         "it holds more than " + std::to_string(readFileLimit / (1024 * 1024)) +
                             " MiB");
    };
    if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > readFileLimit) {
        throw tooLarge();
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    // The size said is not the bound: a file of the proc file system says 0, and a file can grow
    // while it is read.
    while (true) {
        const std::size_t wanted = std::min(sizeof buffer, readFileLimit + 1 - out.size());
        const ssize_t n = ::read(fd.get(), buffer, wanted);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError("read", path.string(), errno);
        }
        if (n == 0) {
            return out;
        }
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > readFileLimit) {
            throw tooLarge();
        }
    }
}

std::string readFile(const std::filesystem::path& path) {
    if (auto contents = readFileIfExists(path)) {
        return std::move(*contents);
    }
    throw FileError("open", path.string(), ENOENT);
}

namespace {

std::string utcStamp(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &parts);
    return buffer;
}

} // namespace

std::filesystem::path setFileAside(const std::filesystem::path& path,
                                   std::chrono::system_clock::time_point when) {
    const std::string base = path.stem().string() + ".unreadable-" + utcStamp(when);
    const std::string extension = path.extension().string();
    for (int attempt = 1;; ++attempt) {
        std::string name = base;
        if (attempt != 1) {
            name += '-';
            name += std::to_string(attempt);
        }
        name += extension;
        const std::filesystem::path target = path.parent_path() / name;
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            return target;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            throw FileError("move aside", path.string(), errno);
        }
        // A file system without no-replace renames: a hard link refuses an existing name too.
        if (::link(path.c_str(), target.c_str()) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            throw FileError("move aside", path.string(), errno);
        }
        ::unlink(path.c_str());
        return target;
    }
}

} // namespace tidewell
