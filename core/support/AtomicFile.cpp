#include "core/support/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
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

// Names the staging files of createFileAtomically apart within this process.
std::atomic<unsigned long> stagingCounter{0};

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
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

} // namespace

namespace {

// Writes `bytes` to a new temporary file in `folder` named after `path`, with `mode` and, when
// `owner` is given, that owner and group, flushed to disk. Returns its path; throws FileError
// (naming `path`) and leaves nothing behind on failure.
std::string stageFile(const std::filesystem::path& folder, const std::filesystem::path& path,
                      std::string_view bytes, mode_t mode, const struct stat* owner) {
    std::string temporaryName(".");
    temporaryName += path.filename().string();
    temporaryName += ".tmp-XXXXXX";
    std::string pattern = (folder / temporaryName).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FileHandle fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        throw FileError("create a temporary file in", folder.string(), errno);
    }
    const std::string temporary(name.data());
    auto fail = [&](const char* operation, int number) {
        ::unlink(temporary.c_str());
        throw FileError(operation, path.string(), number);
    };
    // The replacement keeps the owner of the file it replaces: a run as root must not hand the
    // user's file to root. Only root may give a file away; anyone else keeps what it can.
    if (owner != nullptr && ::fchown(fd.get(), owner->st_uid, owner->st_gid) != 0 &&
        errno != EPERM) {
        fail("set the owner of", errno);
    }
    if (::fchmod(fd.get(), mode) != 0) {
        fail("set the permissions of", errno);
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("write", errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) {
        fail("flush", errno);
    }
    if (::close(fd.release()) != 0) {
        fail("close", errno);
    }
    return temporary;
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
    const std::string temporary =
        stageFile(folder, path, bytes, exists ? (existing.st_mode & keptModeBits) : newFileMode,
                  exists ? &existing : nullptr);
    if (expected != nullptr) {
        bool unchanged = false;
        try {
            unchanged = readFileIfExists(path) == *expected;
        } catch (...) {
            ::unlink(temporary.c_str());
            throw;
        }
        if (!unchanged) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int number = errno;
        ::unlink(temporary.c_str());
        throw FileError("replace", path.string(), number);
    }
    flushFolder(folder, path);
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
    std::string stagingName(".");
    stagingName += path.filename().string();
    stagingName += '.';
    stagingName += std::to_string(::getpid());
    stagingName += '.';
    stagingName += std::to_string(stagingCounter.fetch_add(1));
    stagingName += ".new";
    const std::filesystem::path staging = path.parent_path() / stagingName;
    writeFileAtomically(staging, bytes, newFileMode);
    const int linked = ::link(staging.c_str(), path.c_str());
    const int linkError = errno;
    ::unlink(staging.c_str());
    if (linked == 0) {
        return true;
    }
    if (linkError == EEXIST) {
        return false;
    }
    throw FileError("create", path.string(), linkError);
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
