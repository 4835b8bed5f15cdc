#include "app/state/HelperLauncher.h"

#include "core/runtime/ChildSpawn.h"
#include "core/runtime/ProcessRunner.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tidewell {

namespace {

class SpawnedChild final : public ChildProcessHandle {
public:
    explicit SpawnedChild(pid_t pid) : state_(std::make_shared<State>()) {
        state_->pid = pid;
        // The wait outlives the handle: a child nobody asks about any more is still reaped.
        std::thread([state = state_] {
            int status = 0;
            while (::waitpid(state->pid, &status, 0) < 0 && errno == EINTR) {
            }
            state->running.store(false);
        }).detach();
    }

    bool isRunning() const override { return state_->running.load(); }

private:
    struct State {
        pid_t pid = 0;
        std::atomic<bool> running{true};
    };
    std::shared_ptr<State> state_;
};

} // namespace

std::shared_ptr<ChildProcessHandle>
SpawnHelperLauncher::launch(const std::string& executablePath,
                            const std::vector<std::string>& arguments, int logDescriptor) {
    spawn::SpawnSetup setup;
    ::posix_spawn_file_actions_adddup2(&setup.actions, logDescriptor, 1);
    ::posix_spawn_file_actions_adddup2(&setup.actions, logDescriptor, 2);
    setup.seal();
    // A session of its own: the helper keeps serving after the application (or the terminal it
    // was started from) goes away.
    short flags = 0;
    ::posix_spawnattr_getflags(&setup.attributes, &flags);
    ::posix_spawnattr_setflags(&setup.attributes, flags | POSIX_SPAWN_SETSID);
    spawn::ArgumentVector argv(executablePath, arguments);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, executablePath.c_str(), &setup.actions,
                                     &setup.attributes, argv.pointers.data(), environ);
    if (failed != 0) {
        throw ProcessLaunchError(executablePath, failed);
    }
    return std::make_shared<SpawnedChild>(pid);
}

int openRuntimeLog(const std::string& path) {
    // Without blocking: a log that is a pipe nobody reads fails at once (ENXIO) instead of
    // hanging the launch. The child then writes to it blocking, as usual.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int reason = errno;
        ::close(fd);
        errno = reason;
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 077) != 0) {
        ::fchmod(fd, status.st_mode & 0700);
    }
    return fd;
}

} // namespace tidewell
