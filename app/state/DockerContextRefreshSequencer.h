#pragma once

#include <cstdint>

namespace tidewell {

// Lets overlapping reads of the Docker context state finish in any order: each read takes a
// generation when it starts, and only the newest generation may store its result.
struct DockerContextRefreshSequencer {
    std::uint64_t latestGeneration = 0;

    std::uint64_t begin() { return ++latestGeneration; }
    bool isLatest(std::uint64_t generation) const { return generation == latestGeneration; }

    bool operator==(const DockerContextRefreshSequencer&) const = default;
};

} // namespace tidewell
