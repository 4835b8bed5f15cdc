#pragma once

#include "app/state/Sleeper.h"

#include <coroutine>
#include <deque>
#include <memory>

namespace tidewell::test {

// Pauses that last until the test releases them, in the order they began. A stop request ends
// a pause at once (on the next turn of the event loop), as the real one does.
class FakeSleeper final : public Sleeper {
public:
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::stop_token stop) override;

    // Pauses begun and not yet over.
    std::size_t pending() const;
    // The length asked for by the oldest pending pause.
    std::chrono::milliseconds nextDuration() const;
    // Ends the oldest pending pause as if its time had passed; false when none is pending.
    bool releaseNext();
    // Every pause ever begun, in order.
    const std::deque<std::chrono::milliseconds>& requested() const { return requested_; }

    struct Pause {
        std::chrono::milliseconds duration;
        std::coroutine_handle<> waiter;
        bool done = false;
        bool completed = false;
    };

private:
    std::deque<std::shared_ptr<Pause>> pending_;
    std::deque<std::chrono::milliseconds> requested_;
};

} // namespace tidewell::test
