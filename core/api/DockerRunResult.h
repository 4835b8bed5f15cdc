#pragma once

#include <cstdint>
#include <string>

namespace tidewell {

// The outcome of running an image once to completion.
struct DockerRunResult {
    // The id the engine gave the container (removed again by the time this is returned).
    std::string containerID;
    // The container's exit status as the engine's wait answer reported it.
    std::int64_t exitCode = 0;
    // Standard output and standard error, interleaved as the engine sent them.
    std::string output;

    bool operator==(const DockerRunResult&) const = default;
};

} // namespace tidewell
