#include "app/state/ActionFailure.h"

#include "app/state/RuntimeViewModel.h"

namespace tidewell {

QCoro::Task<std::optional<std::string>> failureOf(std::function<QCoro::Task<>()> body) {
    try {
        co_await body();
    } catch (const std::exception& error) {
        co_return errorText(error);
    }
    co_return std::nullopt;
}

} // namespace tidewell
