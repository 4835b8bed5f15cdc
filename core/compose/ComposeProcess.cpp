#include "core/compose/ComposeProcess.h"

#include "core/runtime/ProcessRunner.h"
#include "core/support/Text.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tidewell {

namespace {

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor readEnd;
    Descriptor writeEnd;
};

void openPipe(Pipe& pipe, const std::string& executablePath) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw ProcessLaunchError(executablePath, errno);
    }
    pipe.readEnd.reset(fds[0]);
    pipe.writeEnd.reset(fds[1]);
}

struct SpawnSetup {
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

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

} // namespace

ComposeProcess::Output ComposeProcess::run(const std::string& executablePath,
                                           const std::vector<std::string>& arguments,
                                           const std::map<std::string, std::string>& environment,
                                           bool combineStandardError) {
    SpawnSetup setup;
    ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    Pipe out;
    Pipe err;
    openPipe(out, executablePath);
    ::posix_spawn_file_actions_adddup2(&setup.actions, out.writeEnd.get(), 1);
    if (combineStandardError) {
        ::posix_spawn_file_actions_adddup2(&setup.actions, out.writeEnd.get(), 2);
    } else {
        openPipe(err, executablePath);
        ::posix_spawn_file_actions_adddup2(&setup.actions, err.writeEnd.get(), 2);
    }
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    sigset_t signals;
    sigemptyset(&signals);
    ::posix_spawnattr_setsigmask(&setup.attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &signals);
    ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argumentStrings;
    argumentStrings.reserve(arguments.size() + 1);
    argumentStrings.push_back(executablePath);
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    auto argv = pointers(argumentStrings);
    std::vector<std::string> environmentStrings;
    for (const auto& [name, value] : environment) {
        environmentStrings.push_back(name + "=" + value);
    }
    auto envp = pointers(environmentStrings);

    pid_t pid = -1;
    const int launched = ::posix_spawn(&pid, executablePath.c_str(), &setup.actions,
                                       &setup.attributes, argv.data(), envp.data());
    // Our copies of the write ends must go, so that end of file arrives once the child (and
    // whatever inherited them from it) is done.
    out.writeEnd.reset();
    err.writeEnd.reset();
    if (launched != 0) {
        throw ProcessLaunchError(executablePath, launched);
    }

    std::string standardOutput;
    std::string standardError;
    std::vector<std::pair<int, std::string*>> streams = {{out.readEnd.get(), &standardOutput}};
    if (!combineStandardError) {
        streams.emplace_back(err.readEnd.get(), &standardError);
    }
    drain(std::move(streams));

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Output result;
    result.status = WIFEXITED(status)     ? WEXITSTATUS(status)
                    : WIFSIGNALED(status) ? WTERMSIG(status)
                                          : status;
    result.output = text::decodeUtf8Lossy(standardOutput);
    result.errorOutput = text::decodeUtf8Lossy(standardError);
    return result;
}

} // namespace tidewell
