#include "core/compose/ComposeProcess.h"

#include "core/runtime/ChildSpawn.h"
#include "core/runtime/ProcessRunner.h"
#include "core/support/Text.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tidewell {

namespace {

using spawn::ArgumentVector;
using spawn::Descriptor;
using spawn::EnvironmentVector;
using spawn::openPipe;
using spawn::SpawnSetup;

// Reads every open descriptor until each reaches end of file (or fails).
void drain(std::vector<std::pair<int, std::string*>> streams) {
    char buffer[65536];
    while (!streams.empty()) {
        std::vector<pollfd> entries;
        for (const auto& [fd, sink] : streams) {
            entries.push_back(pollfd{fd, POLLIN, 0});
        }
        if (::poll(entries.data(), entries.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (std::size_t i = entries.size(); i-- > 0;) {
            if (entries[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(entries[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                streams[i].second->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                streams.erase(streams.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

// The runs in progress, by the process group each child leads. A child stays listed until it has
// ended but before it is reaped, so that a signal to its group can never reach a group whose
// number was handed out again.
class RunningChildren {
public:
    // Starts a child with `spawn` (its process id, or none when it could not start) and lists it,
    // both under the list's lock: ending the runs waits until a child being started is listed, so
    // it is ended and counted with the others. False, and nothing started, once the list is
    // closed.
    template <typename Spawn> bool startListed(Spawn spawn) {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        if (const std::optional<pid_t> pid = spawn()) {
            running_.insert(*pid);
        }
        return true;
    }

    void remove(pid_t pid) {
        std::lock_guard lock(mutex_);
        running_.erase(pid);
        changed_.notify_all();
    }

    int terminate(std::chrono::milliseconds gracePeriod) {
        std::unique_lock lock(mutex_);
        closed_ = true;
        const int count = static_cast<int>(running_.size());
        signalAll(SIGTERM);
        changed_.wait_for(lock, gracePeriod, [this] { return running_.empty(); });
        signalAll(SIGKILL);
        return count;
    }

private:
    void signalAll(int number) {
        for (const pid_t group : running_) {
            ::kill(-group, number);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<pid_t> running_;
    bool closed_ = false;
};

// Created on first use and never destroyed, so a run still in progress while the process exits
// never touches a destroyed list.
RunningChildren& runningChildren() {
    static RunningChildren* const instance = new RunningChildren;
    return *instance;
}

} // namespace

std::optional<std::string> ComposeProcess::WaitError::description() const {
    return "Could not learn how " + executablePath_ + " ended: " + std::strerror(number_);
}

std::string ComposeProcess::WaitError::rendering() const {
    return "waitFailed(" + executablePath_ + ", " + std::to_string(number_) + ")";
}

ComposeProcess::Output ComposeProcess::run(const std::string& executablePath,
                                           const std::vector<std::string>& arguments,
                                           const std::map<std::string, std::string>& environment,
                                           bool combineStandardError) {
    SpawnSetup setup;
    Descriptor outRead, outWrite, errRead, errWrite;
    openPipe(outRead, outWrite, executablePath);
    ::posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), 1);
    if (combineStandardError) {
        ::posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), 2);
    } else {
        openPipe(errRead, errWrite, executablePath);
        ::posix_spawn_file_actions_adddup2(&setup.actions, errWrite.get(), 2);
    }
    setup.seal();
    short flags = 0;
    ::posix_spawnattr_getflags(&setup.attributes, &flags);
    ::posix_spawnattr_setflags(&setup.attributes,
                               static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
    ::posix_spawnattr_setpgroup(&setup.attributes, 0);

    ArgumentVector argv(executablePath, arguments);
    EnvironmentVector envp(environment);

    pid_t pid = -1;
    int launched = 0;
    const bool started = runningChildren().startListed([&]() -> std::optional<pid_t> {
        launched = ::posix_spawn(&pid, executablePath.c_str(), &setup.actions, &setup.attributes,
                                 argv.pointers.data(), envp.pointers.data());
        return launched == 0 ? std::optional<pid_t>(pid) : std::nullopt;
    });
    // Our copies of the write ends must go, so that end of file arrives once the child (and
    // whatever inherited them from it) is done.
    outWrite.reset();
    errWrite.reset();
    if (!started) {
        throw ProcessRunnerError::terminatingBeforeWait(executablePath);
    }
    if (launched != 0) {
        throw ProcessLaunchError(executablePath, launched);
    }

    std::string standardOutput;
    std::string standardError;
    std::vector<std::pair<int, std::string*>> streams = {{outRead.get(), &standardOutput}};
    if (!combineStandardError) {
        streams.emplace_back(errRead.get(), &standardError);
    }
    drain(std::move(streams));

    // Learn that the child ended without reaping it, leave the list, and only then reap.
    siginfo_t ended{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) {
            const int number = errno;
            runningChildren().remove(pid);
            throw WaitError(executablePath, number);
        }
    }
    runningChildren().remove(pid);
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid) {
            break;
        }
        if (errno != EINTR) {
            throw WaitError(executablePath, errno);
        }
    }
    Output result;
    result.status = WIFEXITED(status)     ? WEXITSTATUS(status)
                    : WIFSIGNALED(status) ? WTERMSIG(status)
                                          : status;
    result.output = text::decodeUtf8Lossy(standardOutput);
    result.errorOutput = text::decodeUtf8Lossy(standardError);
    return result;
}

int ComposeProcess::terminateRunning(std::chrono::milliseconds gracePeriod) {
    return runningChildren().terminate(gracePeriod);
}

} // namespace tidewell
