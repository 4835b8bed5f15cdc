#include "core/runtime/MemoryCommitment.h"

#include "core/runtime/HostMemory.h"

#include <gtest/gtest.h>
#include <limits>
#include <unistd.h>

namespace tidewell {
namespace {

constexpr std::int64_t GiB = 1024LL * 1024 * 1024;
using Verdict = MemoryCommitment::Verdict;

TEST(MemoryCommitmentTest, MeasuresPositiveLimitsAndCountsTheRest) {
    const auto commitment =
        MemoryCommitment::measure({4 * GiB, std::nullopt, 0, 2 * GiB, -5}, 16 * GiB);
    EXPECT_EQ(commitment, (MemoryCommitment{6 * GiB, 16 * GiB, 3}));
    EXPECT_DOUBLE_EQ(*commitment.fraction(), 0.375);
    EXPECT_EQ(commitment.verdict(), Verdict::within);
}

TEST(MemoryCommitmentTest, GradesAtTheThresholds) {
    const struct {
        std::int64_t configured, host;
        Verdict verdict;
    } cases[] = {
        {8 * GiB - 1, 16 * GiB, Verdict::within},
        {8 * GiB, 16 * GiB, Verdict::approaching},
        {8, 10, Verdict::exceeding},
        {7, 10, Verdict::approaching},
        {32 * GiB, 16 * GiB, Verdict::exceeding},
        {32 * GiB, 0, Verdict::within},
        {32 * GiB, -1, Verdict::within},
    };
    for (const auto& c : cases) {
        const MemoryCommitment commitment{c.configured, c.host, 0};
        EXPECT_EQ(commitment.verdict(), c.verdict) << c.configured << " of " << c.host;
    }
    EXPECT_EQ((MemoryCommitment{1, 0, 0}).fraction(), std::nullopt);
}

TEST(MemoryCommitmentTest, TheSumSaturates) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    const auto commitment = MemoryCommitment::measure({largest - 1, largest - 1, 5}, 16 * GiB);
    EXPECT_EQ(commitment.configuredBytes, largest);
    EXPECT_EQ(commitment.verdict(), Verdict::exceeding);
}

TEST(MemoryCommitmentTest, HostMemoryComesFromThePageCounts) {
    const auto total = HostMemory::totalBytes();
    ASSERT_TRUE(total);
    EXPECT_EQ(*total,
              static_cast<std::int64_t>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(HostMemory::totalBytes(-1, 4096), std::nullopt);
    EXPECT_EQ(HostMemory::totalBytes(0, 4096), std::nullopt);
    EXPECT_EQ(HostMemory::totalBytes(std::numeric_limits<long>::max(), 4096), std::nullopt);
}

} // namespace
} // namespace tidewell
