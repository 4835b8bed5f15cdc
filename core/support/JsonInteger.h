#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace tidewell::json {

// An integer value as a 64-bit integer; one beyond that range (an outside tool's answer may hold
// one) reads as nothing rather than wrapping around, as does a value that is no integer. Never
// throws.
std::optional<std::int64_t> int64IfInRange(const nlohmann::json& value);

} // namespace tidewell::json
