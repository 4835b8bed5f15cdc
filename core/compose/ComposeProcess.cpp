#include "core/compose/ComposeProcess.h"

#include "core/runtime/ChildSpawn.h"
#include "core/runtime/ProcessRunner.h"
#include "core/support/Text.h"

#include <algorithm>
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
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tidewell {

namespace {

using spawn::ArgumentVector;
using spawn::Descriptor;
using spawn::EnvironmentVector;
using spawn::openPipe;
using spawn::SpawnSetup;

struct Stream {
    int fd;
    std::string* sink;
};

// Keeps the latest `limit` bytes of `sink`. Trimming waits until twice the limit is held, so
// the bytes are moved only once per `limit` read.
void keepLatest(std::string& sink, std::size_t limit, bool force) {
    if (sink.size() > limit && (force || sink.size() - limit >= limit)) {
        sink.erase(0, sink.size() - limit);
    }
}

// Reads every open descriptor until each reaches end of file (or fails), the deadline passes, or
// a stream holds more than the limit when that stops the run.
ComposeProcess::Ending drain(std::vector<Stream> streams, const ComposeProcess::Limits& limits,
                             std::optional<std::chrono::steady_clock::time_point> deadline,
                             bool& cut) {
    char buffer[65536];
    while (!streams.empty()) {
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return ComposeProcess::Ending::pastDeadline;
            }
            timeout = static_cast<int>(std::min<long long>(left.count(), 60'000));
        }
        std::vector<pollfd> entries;
        for (const auto& stream : streams) {
            entries.push_back(pollfd{stream.fd, POLLIN, 0});
        }
        const int ready = ::poll(entries.data(), entries.size(), timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ComposeProcess::Ending::exited;
        }
        for (std::size_t i = entries.size(); i-- > 0;) {
            if (entries[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(entries[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                std::string& sink = *streams[i].sink;
                sink.append(buffer, static_cast<std::size_t>(n));
                if (sink.size() > limits.outputLimit) {
                    if (limits.stopPastOutputLimit) {
                        return ComposeProcess::Ending::pastOutputLimit;
                    }
                    cut = true;
                    keepLatest(sink, limits.outputLimit, false);
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                streams.erase(streams.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    return ComposeProcess::Ending::exited;
}

// Whether the child is still ours to signal: running, or ended and not yet reaped (so its number
// and its process group's cannot have been handed out again). `ended` says which.
bool isUnreaped(pid_t pid, bool& ended) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
            ended = info.si_pid == pid;
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// Waits, without reaping, until the child has ended or `until` has passed; true when it ended
// (or can no longer be waited for, which the caller learns when it reaps).
bool endsBy(pid_t pid, std::chrono::steady_clock::time_point until) {
    const Descriptor handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        bool ended = false;
        if (!isUnreaped(pid, ended) || ended) {
            return true;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (handle.get() >= 0) {
            pollfd entry{handle.get(), POLLIN, 0};
            ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
        }
    }
}

// Stops a child that overstayed, with everything it started in its process group: SIGTERM, then
// after the grace period SIGKILL to the group, since a helper it started may ignore SIGTERM or
// outlive the child itself.
void stopGroup(pid_t pid, std::chrono::milliseconds gracePeriod) {
    ::kill(-pid, SIGTERM);
    endsBy(pid, std::chrono::steady_clock::now() + gracePeriod);
    bool ended = false;
    if (isUnreaped(pid, ended)) {
        ::kill(-pid, SIGKILL);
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
                                           bool combineStandardError, const Limits& limits) {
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
    auto startedAt = std::chrono::steady_clock::now();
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
    std::vector<Stream> streams = {{outRead.get(), &standardOutput}};
    if (!combineStandardError) {
        streams.push_back({errRead.get(), &standardError});
    }
    if (limits.waitBeforeDeadline) {
        limits.waitBeforeDeadline();
        startedAt = std::chrono::steady_clock::now();
    }
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (limits.deadline) {
        deadline = startedAt + *limits.deadline;
    }
    bool cut = false;
    Ending ending = drain(std::move(streams), limits, deadline, cut);
    // A child may close its output and still go on; the deadline covers its end as well.
    if (ending == Ending::exited && deadline && !endsBy(pid, *deadline)) {
        ending = Ending::pastDeadline;
    }
    if (ending != Ending::exited) {
        stopGroup(pid, limits.gracePeriod);
        // What is left in the pipes is not wanted; whatever of the group escaped the signals
        // gets a broken pipe rather than a reader.
        outRead.reset();
        errRead.reset();
    }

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
    if (cut) {
        keepLatest(standardOutput, limits.outputLimit, true);
        keepLatest(standardError, limits.outputLimit, true);
    }
    result.ending = ending;
    result.outputCut = cut;
    result.output = text::decodeUtf8Lossy(standardOutput);
    result.errorOutput = text::decodeUtf8Lossy(standardError);
    return result;
}

int ComposeProcess::terminateRunning(std::chrono::milliseconds gracePeriod) {
    return runningChildren().terminate(gracePeriod);
}

} // namespace tidewell
