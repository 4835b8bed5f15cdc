#pragma once

#include "core/runtime/ProcessRunner.h"
#include "support/TemporaryDirectory.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tidewell::testing {

inline const std::string helperProgram = TIDEWELL_BUNDLE "/Contents/Helpers/TidewellRuntime";
inline const std::string bundledBridge = TIDEWELL_BUNDLE "/Contents/Helpers/socktainer";
inline const std::string testBridge = TIDEWELL_TEST_BRIDGE;
inline const std::string containerFixture = TIDEWELL_FIXTURES_DIR "/runtime-helper/container";

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// True when something accepts connections on the socket.
inline bool accepts(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Waits for a condition, checking every 20 ms, for at most `limit`.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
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

} // namespace tidewell::testing
