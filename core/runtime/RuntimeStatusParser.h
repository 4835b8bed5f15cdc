#pragma once

#include "core/runtime/RuntimeProcessConfiguration.h"

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// Reads the output of the `container` tool's "system status".
struct RuntimeStatusParser {
    // "apiserver is running" in any case (unless "apiserver is not running" appears anywhere),
    // or a line whose first two fields are exactly "status" and "running".
    static bool isRunning(std::string_view output);
    // The storage folder named on the first line "appRoot <path>"; one trailing slash removed.
    static std::optional<std::string> appRoot(std::string_view output);
    // The storage root of a running system when it does not exist.
    static std::optional<std::string> missingAppRoot(std::string_view output,
                                                     const PathExistsTest& exists);
};

} // namespace tidewell
