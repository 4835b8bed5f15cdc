#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tidewell {

// How much of the host's physical memory the containers' configured memory limits add up to.
struct MemoryCommitment {
    enum class Verdict { within, approaching, exceeding };

    static constexpr double approachingFraction = 0.5;
    static constexpr double exceedingFraction = 0.8;

    // The sum of the positive limits, saturating at the largest 64-bit value.
    std::int64_t configuredBytes = 0;
    std::int64_t hostBytes = 0;
    // Containers whose limit is absent, zero or negative.
    std::int64_t containersWithoutLimit = 0;

    static MemoryCommitment measure(const std::vector<std::optional<std::int64_t>>& limits,
                                    std::int64_t hostBytes);

    // Nothing when the host size is not positive.
    std::optional<double> fraction() const;
    // `within` when the host size is not positive.
    Verdict verdict() const;

    bool operator==(const MemoryCommitment&) const = default;
};

} // namespace tidewell
