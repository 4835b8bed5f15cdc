#include "app/state/RuntimeShell.h"

#include "core/runtime/HostRoutingTable.h"
#include "core/runtime/ProcessTable.h"
#include "core/runtime/RuntimeTools.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace tidewell {

namespace {

// The process's command line as ps prints it: its arguments joined by spaces.
std::optional<std::string> commandLine(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!raw.empty() && raw.back() == '\0') {
        raw.pop_back();
    }
    for (char& c : raw) {
        if (c == '\0') {
            c = ' ';
        }
    }
    return raw;
}

// The real user id the process runs under.
std::optional<uid_t> realUser(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream fields(line.substr(4));
            long long uid = -1;
            if (fields >> uid && uid >= 0) {
                return static_cast<uid_t>(uid);
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The HOME the process was started with, as its environment block holds it.
std::optional<std::string> homeOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string entry;
    while (std::getline(in, entry, '\0')) {
        if (entry.rfind("HOME=", 0) == 0) {
            return entry.substr(5);
        }
    }
    return std::nullopt;
}

std::optional<std::string> ourHome() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? std::optional<std::string>(home) : std::nullopt;
}

// Whether the process with this id is still the one ps listed for the program, and ours: this
// user's, and serving this home folder. A second copy of the application under another HOME
// runs its own bridge from the same program; stopping ours must leave that one running.
bool stillOurs(int pid, const std::string& executablePath) {
    const auto command = commandLine(pid);
    if (!command || ProcessTable::pids(executablePath, std::to_string(pid) + " " + *command) !=
                        std::vector<std::int32_t>{pid}) {
        return false;
    }
    const auto uid = realUser(pid);
    return uid && *uid == ::getuid() && homeOf(pid) == ourHome();
}

} // namespace

void SystemRuntimeShell::terminate(const std::string& executablePath) {
    std::string output;
    try {
        output = commands_
                     ->run(std::string(RuntimeTools::psPath), RuntimeTools::psArguments(),
                           ProcessRunner::OutputMode::capture(false), std::nullopt,
                           ProcessRunner::diagnosticTimeout, ProcessRunner::standardGracePeriod)
                     .output;
    } catch (const std::exception&) {
        return;
    }
    for (const auto pid : ProcessTable::pids(executablePath, output)) {
        if (pid <= 0) {
            continue;
        }
        // Hold the process first, then look at it: a number freed and given to another program
        // after the check could otherwise receive the signal. Only this user's processes still
        // running the program get one, even when we could signal anybody's (as root).
        const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (handle < 0) {
            continue;
        }
        if (stillOurs(pid, executablePath)) {
            ::syscall(SYS_pidfd_send_signal, handle, SIGTERM, nullptr, 0);
        }
        ::close(handle);
    }
}

std::string SystemRuntimeShell::routingTable() {
    return HostRoutingTable::read();
}

} // namespace tidewell
