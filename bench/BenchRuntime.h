#pragma once

// What the benchmarks that bring the real runtime up share: where the build staged the bundle,
// whether a Docker socket answers, and how much CPU time a process of it spent.

#include "core/api/DockerAPIClient.h"

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace tidewell::bench {

// The Tidewell.app that this build staged beside its bin folder.
inline std::filesystem::path stagedBundle() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    buffer[length > 0 ? length : 0] = '\0';
    return std::filesystem::path(buffer).parent_path().parent_path() / "Tidewell.app";
}

// One ping, no retry; any failure counts as silence.
inline bool answers(const std::string& socket) {
    try {
        return DockerAPIClient(socket, DockerRetryPolicy(1, std::chrono::nanoseconds(0))).ping();
    } catch (const std::exception&) {
        return false;
    }
}

// User plus system CPU seconds of one process, from /proc/<pid>/stat; with `withChildren` also
// those of the children it waited for. A process that is gone counts 0.
inline double processCpuSeconds(long pid, bool withChildren) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    // Fields 14 and 15 are the process's own user and system ticks, 16 and 17 its children's.
    const int last = withChildren ? 17 : 15;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= last && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

} // namespace tidewell::bench
