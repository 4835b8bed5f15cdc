#pragma once

#include <sys/fsuid.h>
#include <sys/types.h>

namespace tidewell::testing {

// Runs its scope with file access as another user: only this thread's file-system identity
// changes (as root), so that files read and written meanwhile are checked as that user's would be.
class FileAccessAs {
public:
    explicit FileAccessAs(uid_t uid)
        : previousGroup_(::setfsgid(uid)), previousUser_(::setfsuid(uid)) {}
    ~FileAccessAs() {
        ::setfsuid(previousUser_);
        ::setfsgid(previousGroup_);
    }
    FileAccessAs(const FileAccessAs&) = delete;
    FileAccessAs& operator=(const FileAccessAs&) = delete;

private:
    int previousGroup_;
    int previousUser_;
};

} // namespace tidewell::testing
