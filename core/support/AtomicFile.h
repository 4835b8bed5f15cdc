#pragma once

#include "core/support/Error.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tidewell {

// A file-system call failed: the operation, the path and the error number. A refusal of our own
// carries its reason in words, which then stands in the system's text for the number.
class FileError : public Error {
public:
    FileError(std::string operation, std::string path, int number, std::string reason = {});
    std::optional<std::string> description() const override;
    std::string rendering() const override;
    const std::string& operation() const { return operation_; }
    const std::string& path() const { return path_; }
    int number() const { return number_; }
    // Why, in words: the reason given, else the system's text for the number.
    std::string reason() const;

private:
    std::string operation_;
    std::string path_;
    int number_;
    std::string reason_;
};

// The most a file read whole may hold: far beyond any file this program reads that way, and a
// bound for one that is not what it should be (a link to a device, a runaway log).
constexpr std::size_t readFileLimit = 16 * 1024 * 1024;

// Writes `bytes` to a temporary file in the same folder, flushes it to disk, renames it onto
// `path` and flushes the folder, so readers see either the old file or the whole new one, never a
// part, and the new one survives a power cut once this returns. The new file keeps the
// permissions within `keptModeBits` and, where the system allows it, the owner of the file it
// replaces (`newFileMode` when there was none). A link at `path` is replaced by the file, not
// followed. The temporary file has no name until it is complete where the file system allows
// it, so a save killed on the way leaves nothing; what a killed save left otherwise (a hidden
// ".<name>.tmp-XXXXXX" beside it) is removed by a later save of the same file once no save can
// be writing it any more.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         mode_t newFileMode = 0644, mode_t keptModeBits = 07777);

// As writeFileAtomically, but only while the file at `path` still holds `expected` (absent: while
// there is no file): the file is read again just before the rename, and one that changed since
// the caller read it (another program saved it meanwhile) is left as it is and false returned.
// A file this user may not write, or one without any write bit (made read-only; refused for root
// too), is refused with FileError, not replaced: the rename would only need the folder to be
// writable.
bool replaceFileIfUnchanged(const std::filesystem::path& path, std::string_view bytes,
                            const std::optional<std::string>& expected, mode_t newFileMode = 0644);

// The file a path finally names once every symbolic link on its last component is followed (the
// path itself when it is no link). A link's target need not exist. FileError for a loop of links.
std::filesystem::path resolvedLinkTarget(const std::filesystem::path& path);

// Creates `path` holding `bytes`, whole or not at all, and never in place of anything that is
// there by the time it lands (a file that appeared after the caller looked stays as it was):
// the bytes are written and flushed beside it, then hard-linked under the name, which refuses an
// existing name. Returns false when the name was taken; FileError for other failures.
bool createFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                          mode_t newFileMode = 0644);

// The whole file, or nothing when it does not exist. Any other failure throws FileError, and so
// does what is no regular file once links are followed (a pipe, a socket, a device: it is opened
// without waiting for a writer and never read) and a file of more than readFileLimit bytes.
std::optional<std::string> readFileIfExists(const std::filesystem::path& path);

// The whole file; a missing file throws FileError with ENOENT.
std::string readFile(const std::filesystem::path& path);

// Moves a file (or whatever sits at `path`) that could not be read out of the way, beside itself,
// under a name that says so and carries `when` (UTC): "defaults.unreadable-20250131T235959Z.json",
// with "-2", "-3"... added when that name is taken. Never replaces anything. Returns the new
// path; FileError when the move fails (the file then stays where it was).
std::filesystem::path setFileAside(const std::filesystem::path& path,
                                   std::chrono::system_clock::time_point when);

} // namespace tidewell
