#pragma once

#include <chrono>
#include <optional>

namespace tidewell {

// Throttles a costly diagnostic: it may run again only once `interval` has passed since its last
// run. Instants come from the monotonic clock, so a wall-clock change neither blocks nor
// hurries the next run.
struct DiagnosticCadence {
    using Instant = std::chrono::steady_clock::time_point;

    std::chrono::steady_clock::duration interval = std::chrono::seconds(30);
    std::optional<Instant> lastRun;

    // True when the check may run at `now`, and then `now` becomes the last run; exactly one
    // interval after the last run counts as allowed.
    bool shouldRun(Instant now) {
        if (lastRun && now - *lastRun < interval) {
            return false;
        }
        lastRun = now;
        return true;
    }

    bool operator==(const DiagnosticCadence&) const = default;
};

} // namespace tidewell
