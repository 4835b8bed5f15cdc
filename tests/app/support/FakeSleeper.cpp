#include "tests/app/support/FakeSleeper.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tidewell::test {

namespace {

class FakePause {
public:
    FakePause(std::shared_ptr<FakeSleeper::Pause> pause, std::stop_token stop)
        : pause_(std::move(pause)), stop_(std::move(stop)) {}

    bool await_ready() const noexcept { return stop_.stop_requested(); }

    void await_suspend(std::coroutine_handle<> waiter) {
        pause_->waiter = waiter;
        std::weak_ptr<FakeSleeper::Pause> weak = pause_;
        cancel_ = std::make_shared<std::stop_callback<std::function<void()>>>(
            stop_, std::function<void()>([weak] {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [weak] {
                        auto pause = weak.lock();
                        if (pause && !pause->done) {
                            pause->done = true;
                            pause->waiter.resume();
                        }
                    },
                    Qt::QueuedConnection);
            }));
    }

    bool await_resume() {
        cancel_.reset();
        pause_->done = true;
        return pause_->completed;
    }

private:
    std::shared_ptr<FakeSleeper::Pause> pause_;
    std::stop_token stop_;
    std::shared_ptr<std::stop_callback<std::function<void()>>> cancel_;
};

} // namespace

QCoro::Task<bool> FakeSleeper::sleep(std::chrono::milliseconds duration, std::stop_token stop) {
    requested_.push_back(duration);
    auto pause = std::make_shared<Pause>(Pause{duration, {}});
    pending_.push_back(pause);
    FakePause awaiter(pause, std::move(stop));
    co_return co_await awaiter;
}

std::size_t FakeSleeper::pending() const {
    return std::count_if(pending_.begin(), pending_.end(),
                         [](const auto& pause) { return !pause->done; });
}

std::chrono::milliseconds FakeSleeper::nextDuration() const {
    for (const auto& pause : pending_) {
        if (!pause->done) {
            return pause->duration;
        }
    }
    throw std::logic_error("no pause is pending");
}

bool FakeSleeper::releaseNext() {
    while (!pending_.empty()) {
        auto pause = pending_.front();
        pending_.pop_front();
        if (!pause->done) {
            pause->done = true;
            pause->completed = true;
            pause->waiter.resume();
            return true;
        }
    }
    return false;
}

} // namespace tidewell::test
