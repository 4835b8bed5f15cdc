#pragma once

#include "RuntimeHelperSupport.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace tidewell::testing {

// The bundle's bridge as a child of the test, its output in a file; ended by SIGTERM.
class BridgeProcess {
public:
    BridgeProcess(const std::filesystem::path& home, const std::string& engineSocket,
                  const std::filesystem::path& output) {
        const std::vector<std::string> environment{
            "HOME=" + home.string(), "TIDEWELL_ENGINE_SOCKET=" + engineSocket, "LOG_LEVEL=debug"};
        std::vector<char*> envp;
        for (const auto& entry : environment) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(bundledBridge.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(),
                                           O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
        ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        EXPECT_EQ(::posix_spawn(&pid_, bundledBridge.c_str(), &actions, nullptr, argv, envp.data()),
                  0);
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~BridgeProcess() {
        if (!exited_) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    BridgeProcess(const BridgeProcess&) = delete;
    BridgeProcess& operator=(const BridgeProcess&) = delete;
    pid_t pid() const { return pid_; }

    // Its exit status once it has ended by itself within `limit`; nothing while it still runs.
    std::optional<int> exitStatus(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= end) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // How many threads it runs now.
    int threads() const {
        std::istringstream status(slurp("/proc/" + std::to_string(pid_) + "/status"));
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("Threads:")) {
                return std::stoi(line.substr(8));
            }
        }
        return -1;
    }

    // User and system time of all its threads so far.
    std::chrono::milliseconds cpuTime() const {
        const auto stat = slurp("/proc/" + std::to_string(pid_) + "/stat");
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long long ticks = 0;
        for (int index = 3; index <= 15 && fields >> field; ++index) {
            if (index >= 14) {
                ticks += std::stoll(field); // utime, then stime
            }
        }
        return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
    }

    // The highest descriptor it holds.
    // Whether the bridge's main thread sits in accept4. A waiting accept has already taken the
    // number its next client gets, whatever the descriptor limit becomes after that.
    bool waitingInAccept() const {
        const auto call = slurp("/proc/" + std::to_string(pid_) + "/syscall");
        return call.starts_with(std::to_string(SYS_accept4) + " ");
    }

    int highestDescriptor() const {
        int highest = -1;
        for (const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd")) {
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        }
        return highest;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

} // namespace tidewell::testing
