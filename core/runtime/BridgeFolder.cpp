#include "core/runtime/BridgeFolder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {

std::optional<std::string> BridgeFolder::refusal(const std::string& folder) {
    const std::string named = "the Docker socket's folder " + folder;
    const std::string remedy = "; it must be a folder of this user's own";
    // Not followed: a link hands the folder to whoever owns what it points at.
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        return named + " cannot be examined: " + std::strerror(errno);
    }
    if (S_ISLNK(status.st_mode)) {
        return named + " is a symbolic link" + remedy;
    }
    if (!S_ISDIR(status.st_mode)) {
        return named + " is not a folder";
    }
    if (status.st_uid != ::geteuid()) {
        return named + " belongs to another user" + remedy;
    }
    return std::nullopt;
}

} // namespace tidewell
