#include "core/compose/ComposeProcess.h"

#include "core/runtime/ChildSpawn.h"
#include "core/runtime/ProcessRunner.h"
#include "core/support/Text.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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

    ArgumentVector argv(executablePath, arguments);
    EnvironmentVector envp(environment);

    pid_t pid = -1;
    const int launched =
        ::posix_spawn(&pid, executablePath.c_str(), &setup.actions, &setup.attributes,
                      argv.pointers.data(), envp.pointers.data());
    // Our copies of the write ends must go, so that end of file arrives once the child (and
    // whatever inherited them from it) is done.
    outWrite.reset();
    errWrite.reset();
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

} // namespace tidewell
