#pragma once

#include <QCoroTask>
#include <chrono>
#include <stop_token>

namespace tidewell {

// Pauses of the model's loops and waits. A pause ends early when its stop token is triggered;
// tests release pauses one by one instead of waiting on the wall clock.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    // True when the whole pause passed, false when it was cancelled.
    virtual QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::stop_token stop) = 0;
};

// Pauses on the calling thread's event loop.
class TimerSleeper final : public Sleeper {
public:
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::stop_token stop) override;
};

} // namespace tidewell
