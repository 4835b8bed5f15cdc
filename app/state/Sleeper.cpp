#include "app/state/Sleeper.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace tidewell {

namespace {

// One pause: whichever comes first, the timer or the stop request, resumes the waiter once.
class TimerPause {
public:
    TimerPause(std::chrono::milliseconds duration, std::stop_token stop)
        : duration_(duration), stop_(std::move(stop)) {}

    bool await_ready() const noexcept { return stop_.stop_requested(); }

    void await_suspend(std::coroutine_handle<> waiter) {
        auto state = state_;
        state->waiter = waiter;
        state->timer = new QTimer();
        state->timer->setSingleShot(true);
        QObject::connect(state->timer, &QTimer::timeout, state->timer,
                         [state] { finish(*state, true); });
        state->timer->start(duration_);
        // A stop may be requested from any thread: the pause ends on its own thread.
        QPointer<QTimer> timer = state->timer;
        cancel_ = std::make_shared<std::stop_callback<std::function<void()>>>(
            stop_, std::function<void()>([state, timer] {
                if (timer) {
                    QMetaObject::invokeMethod(
                        timer, [state] { finish(*state, false); }, Qt::QueuedConnection);
                }
            }));
    }

    bool await_resume() {
        cancel_.reset();
        return state_->completed;
    }

private:
    struct State {
        std::coroutine_handle<> waiter;
        QTimer* timer = nullptr;
        bool done = false;
        bool completed = false;
    };

    static void finish(State& state, bool completed) {
        if (state.done) {
            return;
        }
        state.done = true;
        state.completed = completed;
        state.timer->stop();
        state.timer->deleteLater();
        state.waiter.resume();
    }

    std::chrono::milliseconds duration_;
    std::stop_token stop_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::shared_ptr<std::stop_callback<std::function<void()>>> cancel_;
};

} // namespace

QCoro::Task<bool> TimerSleeper::sleep(std::chrono::milliseconds duration, std::stop_token stop) {
    // Awaited by name: g++ 12 destroys a temporary awaiter twice.
    TimerPause pause(duration, std::move(stop));
    co_return co_await pause;
}

} // namespace tidewell
