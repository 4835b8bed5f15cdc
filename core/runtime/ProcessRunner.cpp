#include "core/runtime/ProcessRunner.h"

#include "core/runtime/ChildSpawn.h"
#include "core/support/Text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace tidewell {

namespace {

using spawn::ArgumentVector;
using spawn::Descriptor;
using spawn::EnvironmentVector;
using spawn::openPipe;
using spawn::SpawnSetup;

std::string errnoName(int number) {
    const char* name = ::strerrorname_np(number);
    return name != nullptr ? name : std::to_string(number);
}

// Shortest exact decimal form with at least one digit after the point: 10.0, 0.5, 120.0.
std::string formatSeconds(double seconds) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (text.find_first_of(".eEn") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// A started child, reached through its pidfd for as long as anyone holds this handle.
class ChildHandle {
public:
    ChildHandle(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
    ~ChildHandle() { ::close(pidfd_); }
    ChildHandle(const ChildHandle&) = delete;
    ChildHandle& operator=(const ChildHandle&) = delete;

    int pidfd() const { return pidfd_; }
    pid_t pid() const { return pid_; }

    bool hasEnded() const {
        pollfd entry{pidfd_, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&entry, 1, 0);
        } while (ready < 0 && errno == EINTR);
        return ready > 0;
    }

    // Fails harmlessly (ESRCH) once the child was reaped: the pidfd never names another process.
    bool signal(int number) const {
        return ::syscall(SYS_pidfd_send_signal, pidfd_, number, nullptr, 0) == 0;
    }

    void waitUntilEnded() const {
        pollfd entry{pidfd_, POLLIN, 0};
        while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
    }

    // Reaps the child; its exit code, or the number of the signal that ended it.
    int reap() const {
        siginfo_t info{};
        while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_), &info, WEXITED) <
               0) {
            if (errno != EINTR) {
                return -1;
            }
        }
        return info.si_status;
    }

private:
    pid_t pid_;
    int pidfd_;
};

class BoundedChildren {
public:
    bool insert(const std::shared_ptr<ChildHandle>& child) {
        std::lock_guard lock(mutex_);
        if (!isTerminating_) {
            processes_[child.get()] = child;
        }
        return !isTerminating_;
    }

    void remove(const ChildHandle* child) {
        std::lock_guard lock(mutex_);
        processes_.erase(child);
    }

    std::vector<std::shared_ptr<ChildHandle>> closeAndDrain() {
        std::lock_guard lock(mutex_);
        isTerminating_ = true;
        std::vector<std::shared_ptr<ChildHandle>> children;
        for (auto& [identity, child] : processes_) {
            children.push_back(std::move(child));
        }
        processes_.clear();
        return children;
    }

    int count() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(processes_.size());
    }

private:
    std::mutex mutex_;
    std::map<const ChildHandle*, std::shared_ptr<ChildHandle>> processes_;
    bool isTerminating_ = false;
};

// Created on first use and never destroyed, so a run still in progress while the process exits
// never touches a destroyed registry.
BoundedChildren& boundedChildren() {
    static BoundedChildren* const instance = new BoundedChildren;
    return *instance;
}

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
        return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, 1 << 30));
}

Clock::time_point after(ProcessRunner::Seconds duration) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(duration);
}

constexpr std::size_t readChunkSize = 65536;

// Reads what is there. False when the pipe is done: end of file or a read error (which ends the
// capture silently; what was read before it stays).
bool readAvailable(int fd, std::string& storage) {
    char chunk[readChunkSize];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count > 0) {
            storage.append(chunk, static_cast<std::size_t>(count));
            if (static_cast<std::size_t>(count) < sizeof chunk) {
                return true;
            }
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        return false;
    }
}

// After the child ended: everything it left in the pipe is read whole; a descendant that still
// holds the write end may keep us waiting until `deadline`, no longer.
void finishDrain(Descriptor& pipe, Clock::time_point deadline, std::string& storage) {
    if (pipe.get() < 0) {
        return;
    }
    for (;;) {
        if (!readAvailable(pipe.get(), storage)) {
            break;
        }
        pollfd entry{pipe.get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
        if (ready == 0) {
            break;
        }
        if (ready < 0 && errno != EINTR) {
            break;
        }
    }
    pipe.reset();
}

} // namespace

ProcessRunnerError ProcessRunnerError::timedOut(std::string executablePath, double seconds) {
    return ProcessRunnerError(Kind::timedOut, std::move(executablePath), seconds);
}

ProcessRunnerError ProcessRunnerError::terminatingBeforeWait(std::string executablePath) {
    return ProcessRunnerError(Kind::terminatingBeforeWait, std::move(executablePath), 0);
}

std::optional<std::string> ProcessRunnerError::description() const {
    if (kind_ == Kind::timedOut) {
        return executablePath_ + " did not exit within " + formatSeconds(seconds_) +
               "s and was terminated";
    }
    return executablePath_ + " was not started: this process is shutting down";
}

std::string ProcessRunnerError::rendering() const {
    if (kind_ == Kind::timedOut) {
        return "timedOut(" + executablePath_ + ", " + formatSeconds(seconds_) + ")";
    }
    return "terminatingBeforeWait(" + executablePath_ + ")";
}

std::optional<std::string> ProcessLaunchError::description() const {
    return "Could not launch " + executablePath_ + ": " + std::strerror(number_);
}

std::string ProcessLaunchError::rendering() const {
    return "launchFailed(" + executablePath_ + ", " + errnoName(number_) + ")";
}

ProcessRunner::Result ProcessRunner::run(const std::string& executablePath,
                                         const std::vector<std::string>& arguments,
                                         OutputMode output,
                                         const std::optional<Environment>& environment,
                                         std::optional<Seconds> timeout, Seconds gracePeriod) {
    SpawnSetup setup;
    auto& actions = setup.actions;

    Descriptor readEnd;
    Descriptor writeEnd;
    switch (output.kind) {
    case OutputMode::Kind::capture: {
        openPipe(readEnd, writeEnd, executablePath);
        // Only our end: reads never block, so a waiting call always sees its deadlines.
        ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);
        ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
        if (output.includingStandardError) {
            ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 2);
        } else {
            ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        }
        break;
    }
    case OutputMode::Kind::discard:
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        break;
    case OutputMode::Kind::inherit:
        break;
    }
    setup.seal();

    ArgumentVector argv(executablePath, arguments);
    std::optional<EnvironmentVector> envp;
    if (environment) {
        envp.emplace(*environment);
    }

    pid_t pid = -1;
    const int launched =
        ::posix_spawn(&pid, executablePath.c_str(), &actions, &setup.attributes,
                      argv.pointers.data(), envp ? envp->pointers.data() : environ);
    // Our copy of the write end must go, so end of file arrives once the child (and whatever
    // inherited the end from it) is done.
    writeEnd.reset();
    if (launched != 0) {
        throw ProcessLaunchError(executablePath, launched);
    }

    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        const int number = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        throw ProcessLaunchError(executablePath, number);
    }
    auto child = std::make_shared<ChildHandle>(pid, pidfd);
    std::string storage;

    if (timeout && !boundedChildren().insert(child)) {
        child->signal(SIGKILL);
        child->waitUntilEnded();
        child->reap();
        throw ProcessRunnerError::terminatingBeforeWait(executablePath);
    }

    enum class Phase { running, terminating, killed };
    Phase phase = Phase::running;
    std::optional<Clock::time_point> deadline;
    if (timeout) {
        deadline = after(*timeout);
    }
    bool ended = false;
    while (!ended) {
        pollfd entries[2] = {{child->pidfd(), POLLIN, 0}, {readEnd.get(), POLLIN, 0}};
        const nfds_t count = readEnd.get() >= 0 ? 2 : 1;
        const int ready = ::poll(entries, count, deadline ? millisecondsUntil(*deadline) : -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            child->waitUntilEnded();
            break;
        }
        if (count == 2 && entries[1].revents != 0 && !readAvailable(readEnd.get(), storage)) {
            readEnd.reset();
        }
        if (entries[0].revents != 0) {
            ended = true;
            break;
        }
        if (deadline && Clock::now() >= *deadline) {
            if (phase == Phase::running) {
                child->signal(SIGTERM);
                phase = Phase::terminating;
                deadline = after(gracePeriod);
            } else {
                child->signal(SIGKILL);
                phase = Phase::killed;
                deadline.reset();
            }
        }
    }

    finishDrain(readEnd, after(gracePeriod), storage);
    const int status = child->reap();
    if (timeout) {
        boundedChildren().remove(child.get());
    }
    if (phase != Phase::running) {
        throw ProcessRunnerError::timedOut(executablePath, timeout->count());
    }
    return Result{status, text::decodeUtf8Lossy(storage)};
}

int ProcessRunner::terminateBoundedChildren() {
    int killed = 0;
    for (const auto& child : boundedChildren().closeAndDrain()) {
        if (!child->hasEnded() && child->signal(SIGKILL)) {
            ++killed;
        }
    }
    return killed;
}

int ProcessRunner::outstandingBoundedChildren() {
    return boundedChildren().count();
}

ProcessRunner::Environment currentEnvironment() {
    ProcessRunner::Environment out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        out.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return out;
}

} // namespace tidewell
