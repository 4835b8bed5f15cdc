#pragma once

#include <QCoroTask>
#include <functional>
#include <optional>
#include <string>

namespace tidewell {

// Awaits `body`: the text of what it threw, as a message shows it, or nothing when it finished.
QCoro::Task<std::optional<std::string>> failureOf(std::function<QCoro::Task<>()> body);

} // namespace tidewell
