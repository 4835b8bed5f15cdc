#include "core/runtime/BridgeFolder.h"

#include <cerrno>
#include <cstdio>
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
    // Whoever may write the folder may rename our socket aside and bind theirs under its name.
    // The sticky bit does not help: it stops renames of our socket, not a socket of theirs put
    // under the name while ours is gone (between a stale one's removal and the bridge's bind).
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        return named + " may be written by other users (mode " + mode +
               "); it must be a folder that only this user may write";
    }
    return std::nullopt;
}

} // namespace tidewell
