#include "core/runtime/MemoryCommitment.h"

#include <limits>

namespace tidewell {

MemoryCommitment MemoryCommitment::measure(const std::vector<std::optional<std::int64_t>>& limits,
                                           std::int64_t hostBytes) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    MemoryCommitment commitment;
    commitment.hostBytes = hostBytes;
    for (const auto& limit : limits) {
        if (!limit || *limit <= 0) {
            ++commitment.containersWithoutLimit;
        } else if (*limit > largest - commitment.configuredBytes) {
            commitment.configuredBytes = largest;
        } else {
            commitment.configuredBytes += *limit;
        }
    }
    return commitment;
}

std::optional<double> MemoryCommitment::fraction() const {
    if (hostBytes <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(configuredBytes) / static_cast<double>(hostBytes);
}

MemoryCommitment::Verdict MemoryCommitment::verdict() const {
    const auto share = fraction();
    if (!share) {
        return Verdict::within;
    }
    if (*share >= exceedingFraction) {
        return Verdict::exceeding;
    }
    if (*share >= approachingFraction) {
        return Verdict::approaching;
    }
    return Verdict::within;
}

} // namespace tidewell
