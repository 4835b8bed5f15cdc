#pragma once

#include <chrono>
#include <cstdint>

namespace tidewell {

// How often a retrying request is tried in all, and the pause between two attempts.
struct DockerRetryPolicy {
    DockerRetryPolicy(std::int64_t maxAttempts, std::chrono::nanoseconds delay)
        : maxAttempts(maxAttempts < 1 ? 1 : maxAttempts), delay(delay) {}

    std::int64_t maxAttempts; // at least 1
    std::chrono::nanoseconds delay;

    bool operator==(const DockerRetryPolicy&) const = default;
};

} // namespace tidewell
