#pragma once

#include "app/state/Clock.h"

namespace tidewell::test {

// A clock that stands still until the test moves it.
class FakeClock final : public Clock {
public:
    explicit FakeClock(TimePoint start = TimePoint(std::chrono::seconds(1'800'000'000)))
        : now_(start) {}
    TimePoint now() const override { return now_; }
    void set(TimePoint when) { now_ = when; }
    void advance(std::chrono::milliseconds by) { now_ += by; }

private:
    TimePoint now_;
};

} // namespace tidewell::test
