#pragma once

#include "core/runtime/ProcessRunner.h"
#include "support/TemporaryDirectory.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tidewell::testing {

inline const std::string helperProgram = TIDEWELL_BUNDLE "/Contents/Helpers/TidewellRuntime";
inline const std::string bundledBridge = TIDEWELL_BUNDLE "/Contents/Helpers/socktainer";
inline const std::string testBridge = TIDEWELL_TEST_BRIDGE;
inline const std::string containerFixture = TIDEWELL_FIXTURES_DIR "/runtime-helper/container";
inline const std::string containerTool =
    TIDEWELL_BUNDLE "/Contents/Resources/container/bin/container";
inline const std::string engineScript = TIDEWELL_SOURCE_DIR "/scripts/engine.sh";

// What the real tools run with under a private HOME: the system's programs, the Docker CLI's
// configuration inside that HOME, and `dockerSocket` as its engine.
inline ProcessRunner::Environment privateHomeEnvironment(const TemporaryDirectory& home,
                                                         const std::string& dockerSocket) {
    return {{"HOME", home.path().string()},
            {"PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"},
            {"DOCKER_CONFIG", (home / ".docker").string()},
            {"DOCKER_HOST", "unix://" + dockerSocket}};
}

// Runs the real Docker CLI with `environment`, both output streams captured together.
inline ProcessRunner::Result runDocker(const std::vector<std::string>& arguments,
                                       const ProcessRunner::Environment& environment) {
    return ProcessRunner::run("/usr/local/bin/docker", arguments,
                              ProcessRunner::OutputMode::capture(true), environment,
                              ProcessRunner::lifecycleTimeout, ProcessRunner::standardGracePeriod);
}

// Stops the container system of a storage root laid out like the test engine's and removes
// every container and mount of it, so that the temporary folder holding it can go.
inline void stopEngineOfRoot(const std::filesystem::path& root,
                             const ProcessRunner::Environment& environment) {
    ProcessRunner::run(engineScript, {"stop", root.string()}, ProcessRunner::OutputMode::discard(),
                       environment, std::chrono::seconds(300), ProcessRunner::standardGracePeriod);
}

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// A connection to the socket, waiting for room in the listener's queue; -1 when none can be made.
inline int connectTo(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when something accepts connections on the socket.
inline bool accepts(const std::string& path) {
    const int fd = connectTo(path);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// Waits for a condition, checking every 20 ms, for at most `limit` (by default one that only a
// broken program, not a busy machine, reaches).
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// A program run in the background by a thread of its own; joined when the object goes away.
class Background {
public:
    Background(std::string program, ProcessRunner::Environment environment) {
        thread_ =
            std::thread([this, program = std::move(program), environment = std::move(environment)] {
                try {
                    status_ = ProcessRunner::run(program, {}, ProcessRunner::OutputMode::discard(),
                                                 environment, std::nullopt,
                                                 ProcessRunner::standardGracePeriod)
                                  .status;
                } catch (const std::exception&) {
                    status_ = -1;
                }
            });
    }
    ~Background() { join(); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    int join() {
        if (thread_.joinable()) {
            thread_.join();
        }
        return status_;
    }

private:
    std::thread thread_;
    int status_ = -2;
};

// Kills, when it goes away, the test bridge whose pid sits in `pidFile`, when that process still
// runs one of `programs`: a failed check never leaves a helper waiting on its bridge forever.
class BridgeGuard {
public:
    BridgeGuard(std::filesystem::path pidFile, std::vector<std::string> programs)
        : pidFile_(std::move(pidFile)), programs_(std::move(programs)) {}
    ~BridgeGuard() {
        std::ifstream in(pidFile_);
        int pid = 0;
        if (!(in >> pid) || pid <= 0) {
            return;
        }
        std::string command;
        std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
        std::getline(cmdline, command, '\0');
        for (const auto& program : programs_) {
            if (command == program) {
                ::kill(pid, SIGKILL);
            }
        }
    }
    BridgeGuard(const BridgeGuard&) = delete;
    BridgeGuard& operator=(const BridgeGuard&) = delete;

private:
    std::filesystem::path pidFile_;
    std::vector<std::string> programs_;
};

// A process runner for steps run inside the test: it records what every tool run was given
// and then runs the real tool, with no limit on a run that asked for the diagnostic one. On a
// loaded machine lsof and ps may take longer than that limit; which limit each run asks for is
// checked by the test that records it, not by waiting for a slow tool.
class PatientRunner {
public:
    struct Call {
        std::string tool;
        std::vector<std::string> arguments;
        std::optional<ProcessRunner::Seconds> timeout;
        ProcessRunner::Seconds grace = ProcessRunner::standardGracePeriod;
        bool operator==(const Call&) const = default;
    };

    ProcessRunner::Function function() {
        return [this](const std::string& tool, const std::vector<std::string>& arguments,
                      ProcessRunner::OutputMode mode,
                      const std::optional<ProcessRunner::Environment>& environment,
                      std::optional<ProcessRunner::Seconds> timeout, ProcessRunner::Seconds grace) {
            calls.push_back({tool, arguments, timeout, grace});
            const bool diagnostic = timeout && *timeout <= ProcessRunner::diagnosticTimeout;
            return ProcessRunner::run(tool, arguments, mode, environment,
                                      diagnostic ? std::nullopt : timeout, grace);
        };
    }

    std::vector<Call> calls;
};

// Standard output and standard error of this process, and so of the children it starts with
// inherited output, go to a file while the object lives.
class CapturedOutput {
public:
    explicit CapturedOutput(std::filesystem::path file) : file_(std::move(file)) {
        std::fflush(nullptr);
        savedOut_ = ::dup(STDOUT_FILENO);
        savedErr_ = ::dup(STDERR_FILENO);
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedOutput() { restore(); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Ends the capture; what was written.
    std::string text() {
        restore();
        return slurp(file_);
    }

private:
    void restore() {
        if (savedOut_ < 0) {
            return;
        }
        std::fflush(nullptr);
        ::dup2(savedOut_, STDOUT_FILENO);
        ::dup2(savedErr_, STDERR_FILENO);
        ::close(savedOut_);
        ::close(savedErr_);
        savedOut_ = savedErr_ = -1;
    }
    std::filesystem::path file_;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// Sets environment variables of this process while the object lives.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const ProcessRunner::Environment& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace tidewell::testing
