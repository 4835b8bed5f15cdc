#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tidewell {

// What a call made off the main thread came to: its result, or the text of its failure.
template <typename Result> struct CallOutcome {
    std::optional<Result> result;
    std::string failure;
};

// One call in flight whose outcome every coroutine that asks for it while it runs receives: the
// one that started the call hands the outcome to `finish`, the others await `outcome()`. Lives
// in a shared pointer held by those coroutines, so it outlasts whatever object listed it.
// Main thread only.
template <typename Result> class SharedCall {
public:
    SharedCall() = default;
    SharedCall(const SharedCall&) = delete;
    SharedCall& operator=(const SharedCall&) = delete;

    class Awaiter {
    public:
        explicit Awaiter(SharedCall& call) : call_(&call) {}
        bool await_ready() const noexcept { return call_->outcome_.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { call_->waiters_.push_back(waiter); }
        CallOutcome<Result> await_resume() const { return *call_->outcome_; }

    private:
        SharedCall* call_;
    };

    // Resumes, on the main thread, once the call has ended; the caller keeps this object alive
    // meanwhile (through its shared pointer).
    Awaiter outcome() { return Awaiter(*this); }

    // Keeps the outcome and resumes every waiter through the event queue, never from inside the
    // caller, which may be in the middle of changing what the waiters read.
    void finish(CallOutcome<Result> outcome) {
        outcome_ = std::move(outcome);
        for (const std::coroutine_handle<> waiter : std::exchange(waiters_, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }

private:
    std::optional<CallOutcome<Result>> outcome_;
    std::vector<std::coroutine_handle<>> waiters_;
};

} // namespace tidewell
