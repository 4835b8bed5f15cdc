#pragma once

#include <chrono>

namespace tidewell {

// Where the model reads the current time, so that tests can set it.
class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

// Elapsed time for the throttled diagnostics: a clock that never jumps with wall-clock changes.
class MonotonicClock {
public:
    using Instant = std::chrono::steady_clock::time_point;
    virtual ~MonotonicClock() = default;
    virtual Instant now() const = 0;
};

class SteadyClock final : public MonotonicClock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
};

} // namespace tidewell
