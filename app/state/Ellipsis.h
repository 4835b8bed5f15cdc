#pragma once

#include <string>

namespace tidewell {

// Ends the model's messages about work under way: "Pulling nginx\u2026".
inline const std::string ellipsis = "\u2026";

} // namespace tidewell
