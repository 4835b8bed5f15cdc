#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace tidewell {

// How long ago a moment was, as a phrase of the user's language: the locale's own words where
// it has them ("yesterday", "last week"), else a number and a full unit name ("3 weeks ago").
// The clock and the locale are inputs so that a test can fix both.
class RelativeAge {
public:
    using Now = std::function<std::chrono::system_clock::time_point()>;

    // The system clock and the user's locale.
    RelativeAge();
    // `localeName` is an ICU locale name such as "en_US" or "de".
    RelativeAge(Now now, QString localeName);

    // "—" when `secondsSinceEpoch` is absent, zero or negative; otherwise the moment that many
    // seconds after the Unix epoch, relative to now, in the largest calendar unit that is not
    // zero (years, months, weeks, days, hours, minutes, seconds).
    QString format(std::optional<std::int64_t> secondsSinceEpoch) const;

    // The user's locale as an ICU locale name ("en_US" when the system names none).
    static QString userLocaleName();

private:
    Now now_;
    QString localeName_;
};

} // namespace tidewell
