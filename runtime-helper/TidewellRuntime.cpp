#include "runtime-helper/TidewellRuntime.h"

#include "core/api/DockerAPIClient.h"
#include "core/api/UnixSocketTransport.h"
#include "core/runtime/BridgeFolder.h"
#include "core/runtime/BridgeOwnerProbe.h"
#include "core/runtime/MainBundle.h"
#include "core/runtime/RuntimePaths.h"
#include "core/runtime/RuntimeProcessError.h"
#include "core/runtime/RuntimeStatusParser.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tidewell {

namespace {

using Mode = ProcessRunner::OutputMode;
constexpr auto grace = ProcessRunner::standardGracePeriod;

void printLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void errorLine(const std::string& text) {
    std::fflush(stdout);
    std::fputs(("TidewellRuntime: " + text + "\n").c_str(), stderr);
    std::fflush(stderr);
}

// Our own bridge that holds the socket but does not answer is asked again this many times, one
// second apart, before the helper gives up on it.
constexpr int silentBridgeAttempts = 30;

bool pingOnce(const std::string& socketPath) {
    try {
        return DockerAPIClient(socketPath, DockerRetryPolicy(1, std::chrono::nanoseconds(0)))
            .ping();
    } catch (const std::exception&) {
        return false;
    }
}

// Whether a socket file is stale: a connection to it is refused, so nothing listens on it any more
// (or it is already gone). A socket whose connection is taken, or kept waiting in a full queue,
// has a live holder; any other failure leaves the holder unknown, and the file is kept as well.
// The connection is made without waiting, so the answer never hangs on the holder.
bool refusesConnections(const std::string& socketPath) {
    sockaddr_un address{};
    try {
        address = makeUnixSocketAddress(socketPath);
    } catch (const std::exception&) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    const bool refused =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        (errno == ECONNREFUSED || errno == ENOENT);
    ::close(fd);
    return refused;
}

ProcessRunner::Result runTool(const TidewellRuntime::Run& run, const std::string& path,
                              const std::vector<std::string>& arguments, Mode mode,
                              ProcessRunner::Seconds timeout) {
    std::fflush(nullptr); // the child writes to the same log: keep our lines in order
    return run(path, arguments, mode, std::nullopt, timeout, grace);
}

} // namespace

std::string TidewellRuntime::headerLine(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string("--- TidewellRuntime started ") + stamp + " ---";
}

void TidewellRuntime::redirectOutputToRuntimeLog(const std::string& home) {
    const auto folder = std::filesystem::path(home) / "Library/Logs/Tidewell";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // The log holds what the engine and the bridge say about the user's containers: it is the
    // user's alone, also when an earlier build left it readable to others.
    const int fd =
        ::open((folder / "runtime.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 077) != 0) {
        ::fchmod(fd, status.st_mode & 0700);
    }
    std::fflush(nullptr);
    // Started with 1 or 2 closed, the open hands back that very number: dup2 onto itself does
    // nothing, so it must stay open and lose close-on-exec, or the children write nowhere.
    for (const int target : {STDOUT_FILENO, STDERR_FILENO}) {
        if (target != fd) {
            ::dup2(fd, target);
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    printLine(headerLine(std::chrono::system_clock::now()));
    if (fd > STDERR_FILENO) {
        ::close(fd);
    } else {
        ::fcntl(fd, F_SETFD, 0);
    }
}

std::string TidewellRuntime::socktainerPath(const ProcessRunner::Environment& environment,
                                            const std::optional<std::string>& executablePath,
                                            const std::string& argumentZero,
                                            const std::string& workingDirectory) {
    if (auto found = environment.find("TIDEWELL_SOCKTAINER_PATH"); found != environment.end()) {
        return found->second;
    }
    if (executablePath) {
        return (std::filesystem::path(*executablePath).parent_path() / "socktainer").string();
    }
    return RuntimePaths::sibling("socktainer", argumentZero, workingDirectory);
}

void TidewellRuntime::waitForContainerSystem(const std::string& executablePath, const Sleep& sleep,
                                             const Run& run) {
    std::string lastStatus;
    for (int attempt = 0; attempt < 30; ++attempt) {
        try {
            const auto result = runTool(run, executablePath, {"system", "status"},
                                        Mode::capture(true), ProcessRunner::diagnosticTimeout);
            if (result.status == 0) {
                lastStatus = result.output;
                if (RuntimeStatusParser::isRunning(result.output)) {
                    return;
                }
            }
        } catch (const std::exception&) {
            // A status call that fails counts as "not running yet".
        }
        sleep(std::chrono::seconds(1));
    }
    throw RuntimeProcessError::notReady(executablePath, lastStatus);
}

void TidewellRuntime::runRuntime(const RuntimeProcessConfiguration& configuration,
                                 const Sleep& sleep, const Run& run) {
    const auto& tool = configuration.containerPath;
    const auto started = runTool(run, tool, configuration.containerStartArguments(),
                                 Mode::inherit(), ProcessRunner::lifecycleTimeout);
    if (started.status != 0) {
        throw RuntimeProcessError::failed(tool, started.status);
    }
    waitForContainerSystem(tool, sleep, run);

    const auto& socketPath = configuration.socketPath;
    const auto folder = std::filesystem::path(socketPath).parent_path().string();
    if (auto refusal = BridgeFolder::refusal(folder)) {
        throw RuntimeProcessError::untrustedSocketFolder(folder, std::move(*refusal));
    }
    struct stat before {};
    const bool existed = ::lstat(socketPath.c_str(), &before) == 0;

    const auto& bridge = configuration.socktainerPath;
    bool answers = pingOnce(socketPath);
    bool ours = ourBridgeHoldsSocket(bridge, socketPath, run);
    if (!answers && ours) {
        // One slow answer is common on a loaded machine. Our own bridge still holding the socket
        // is alive: it is waited for and asked again, never replaced by a second one.
        printLine("Docker bridge on " + socketPath +
                  " is ours but did not answer yet; waiting for it.");
        for (int attempt = 0; attempt < silentBridgeAttempts && !answers && ours; ++attempt) {
            sleep(std::chrono::seconds(1));
            answers = pingOnce(socketPath);
            ours = ourBridgeHoldsSocket(bridge, socketPath, run);
        }
        if (!answers && ours) {
            throw RuntimeProcessError::silentBridge(bridge, socketPath);
        }
    }
    // Another program's socket that takes connections but does not answer a ping is as alive as
    // a foreign bridge, and keeps its name the same way.
    const bool held =
        answers || (existed && S_ISSOCK(before.st_mode) && !refusesConnections(socketPath));
    if (held) {
        if (answers && ours) {
            printLine("Docker bridge already listening on " + socketPath + "; adopting it.");
        } else {
            printLine("Docker bridge on " + socketPath + " is not the one this build ships (" +
                      bridge +
                      " is not running). Lifecycle calls may hang. Stop the other bridge, then "
                      "start the runtime again.");
        }
        return;
    }

    if (existed) {
        // Only a socket that nobody listens on is cleared away: anything else at the socket path
        // is somebody's data, left in place for the bridge to report that it cannot listen there.
        if (S_ISDIR(before.st_mode)) {
            printLine("Left " + socketPath + " in place: it is a folder, not a stale socket.");
        } else if (!S_ISSOCK(before.st_mode)) {
            printLine("Left " + socketPath + " in place: it is not a socket.");
        } else {
            ::unlink(socketPath.c_str());
            printLine("Removed stale socket " + socketPath + ".");
        }
    }

    std::fflush(nullptr);
    const auto result =
        run(bridge, configuration.socktainerArguments(), Mode::inherit(),
            RuntimeProcessConfiguration::socktainerEnvironment(currentEnvironment()), std::nullopt,
            grace);
    if (result.status != 0) {
        throw RuntimeProcessError::failed(bridge, result.status);
    }
}

int TidewellRuntime::main(int argc, char** argv) {
    redirectOutputToRuntimeLog(homeFolder());

    const auto environment = currentEnvironment();
    const auto executable = MainBundle::executablePath();
    std::error_code ignored;
    const auto bridge = socktainerPath(environment, executable, argc > 0 ? argv[0] : "",
                                       std::filesystem::current_path(ignored).string());
    const auto configuration = RuntimeProcessConfiguration::make(
        bridge, RuntimeProcessConfiguration::defaultSocketPath(),
        RuntimeProcessConfiguration::bundledInstallRoot(executable), environment);

    return runConfigured(
        configuration, [](std::chrono::seconds delay) { std::this_thread::sleep_for(delay); },
        ProcessRunner::run);
}

int TidewellRuntime::runConfigured(const RuntimeProcessConfiguration& configuration,
                                   const Sleep& sleep, const Run& run) {
    try {
        const auto version = runTool(run, configuration.containerPath, {"--version"},
                                     Mode::capture(true), ProcessRunner::diagnosticTimeout);
        if (version.status != 0) {
            throw RuntimeProcessError::failed(configuration.containerPath, version.status);
        }
        if (version.output.find(configuration.expectedContainerVersion) == std::string::npos) {
            std::fflush(stdout);
            std::fputs(
                ("TidewellRuntime: unsupported Apple Container version: " + version.output + "\n")
                    .c_str(),
                stderr);
            std::fflush(stderr);
            return 1;
        }
        runRuntime(configuration, sleep, run);
    } catch (const std::exception& error) {
        errorLine(errorMessage(error));
        return 1;
    }
    return 0;
}

} // namespace tidewell
