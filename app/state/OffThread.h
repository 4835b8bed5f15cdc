#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>
#include <QThreadPool>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tidewell {

// Awaiting this runs a blocking call on a pool thread and resumes the awaiting coroutine on the
// application's main thread, with the call's result or its exception rethrown there. The call
// must hold what it uses by value: the coroutine's owner may be gone by the time it returns.
//
// The awaiter is only a handle to shared state, because the coroutine machinery may copy it.
template <typename Call> class OffThread {
public:
    using Result = std::invoke_result_t<Call&>;

    OffThread(QThreadPool& pool, Call call)
        : pool_(&pool), state_(std::make_shared<State>(std::move(call))) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiter) {
        auto state = state_;
        QObject* home = QCoreApplication::instance();
        pool_->start([state, home, waiter] {
            try {
                if constexpr (std::is_void_v<Result>) {
                    state->call();
                    state->value.emplace();
                } else {
                    state->value.emplace(state->call());
                }
            } catch (...) {
                state->error = std::current_exception();
            }
            // Resumption goes through the main thread's event queue, never this thread.
            QMetaObject::invokeMethod(
                home, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        });
    }

    Result await_resume() {
        if (state_->error) {
            std::rethrow_exception(state_->error);
        }
        if constexpr (!std::is_void_v<Result>) {
            return std::move(*state_->value);
        }
    }

private:
    struct Empty {};
    using Stored = std::conditional_t<std::is_void_v<Result>, Empty, Result>;
    struct State {
        explicit State(Call c) : call(std::move(c)) {}
        Call call;
        std::optional<Stored> value;
        std::exception_ptr error;
    };

    QThreadPool* pool_;
    std::shared_ptr<State> state_;
};

// Runs `call` on `pool` and resumes on the main thread:
//
//     auto ping = [client] { return client->ping(); };
//     bool answered = co_await offThread(pools.sockets(), ping);
//
// Name a lambda that captures before awaiting it: g++ 12 destroys the captures of a lambda
// written inside a co_await expression twice. For the same reason the awaiter is wrapped in a
// task, which is safe to await as a temporary.
template <typename Call>
QCoro::Task<std::invoke_result_t<Call&>> offThread(QThreadPool& pool, Call call) {
    OffThread<Call> awaiter(pool, std::move(call));
    co_return co_await awaiter;
}

} // namespace tidewell
