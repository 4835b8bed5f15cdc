#pragma once

// What the benchmarks that bring the real runtime up share: where the build staged the bundle,
// and whether a Docker socket answers.

#include "core/api/DockerAPIClient.h"

#include <chrono>
#include <climits>
#include <filesystem>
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

} // namespace tidewell::bench
