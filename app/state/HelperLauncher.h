#pragma once

#include "app/state/ChildProcessHandle.h"

#include <memory>
#include <string>
#include <vector>

namespace tidewell {

// Starts the runtime helper as a child of the application.
class HelperLauncher {
public:
    virtual ~HelperLauncher() = default;
    // Starts `executablePath` with `arguments`, the application's environment and working folder,
    // standard input from /dev/null, and standard output and error both on `logDescriptor`
    // (which the caller keeps open). Throws an Error when the child cannot be started.
    virtual std::shared_ptr<ChildProcessHandle> launch(const std::string& executablePath,
                                                       const std::vector<std::string>& arguments,
                                                       int logDescriptor) = 0;
};

// Opens the runtime log at `path` for appending, creating it readable and writable by the user
// only; a log an earlier build left readable to others is made private too. Answers the
// descriptor (close-on-exec), or -1 with errno set.
int openRuntimeLog(const std::string& path);

// Real children through posix_spawn: each is reaped by a thread of its own as soon as it ends, so
// none is ever left a zombie, and `isRunning` answers from that wait.
class SpawnHelperLauncher final : public HelperLauncher {
public:
    std::shared_ptr<ChildProcessHandle> launch(const std::string& executablePath,
                                               const std::vector<std::string>& arguments,
                                               int logDescriptor) override;
};

} // namespace tidewell
