#include "app/shell/RelativeAge.h"

#include "app/support/QtPrinting.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using namespace std::chrono;

// Wednesday 2024-05-15 12:00:00 UTC.
constexpr std::int64_t now = 1715774400;

RelativeAge fixed(const char* locale) {
    return RelativeAge([] { return system_clock::time_point(seconds(now)); }, locale);
}

TEST(RelativeAgeTest, NamesTheLargestUnitThatIsNotZero) {
    const RelativeAge age = fixed("en_US");
    const std::pair<std::int64_t, QString> cases[] = {
        {now, "now"},
        {now - 30, "30 seconds ago"},
        {now - 60, "1 minute ago"},
        {now - 2 * 3600 - 59, "2 hours ago"},
        {now - 86400, "yesterday"},
        {now - 3 * 86400, "3 days ago"},
        {now - 7 * 86400, "last week"},
        {now - 3 * 7 * 86400, "3 weeks ago"},
        {now - 62 * 86400, "2 months ago"},
        {now - 366 * 86400, "last year"},
        {now - 5 * 366 * 86400, "5 years ago"},
        // A clock behind the engine's: the moment lies ahead.
        {now + 2 * 86400, "in 2 days"},
        {now + 86400, "tomorrow"},
    };
    for (const auto& [created, expected] : cases) {
        EXPECT_EQ(age.format(created), expected) << created;
    }
}

TEST(RelativeAgeTest, AbsentZeroAndNegativeMomentsShowADash) {
    const RelativeAge age = fixed("en_US");
    for (const std::optional<std::int64_t> created :
         {std::optional<std::int64_t>(), std::optional<std::int64_t>(0),
          std::optional<std::int64_t>(-5)}) {
        EXPECT_EQ(age.format(created), QString::fromUtf8("\u2014"));
    }
}

TEST(RelativeAgeTest, SpeaksTheGivenLocale) {
    EXPECT_EQ(fixed("de_DE").format(now - 86400), "gestern");
    EXPECT_EQ(fixed("de_DE").format(now - 3 * 7 * 86400), "vor 3 Wochen");
    EXPECT_EQ(fixed("fr_FR").format(now - 2 * 3600), "il y a 2 heures");
}

} // namespace
} // namespace tidewell
