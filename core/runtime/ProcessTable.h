#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tidewell {

// Reads the output of `ps -A -o pid=,command=`.
struct ProcessTable {
    // The ids of the processes whose command line is `executablePath`, alone or followed by a
    // space, in the order of the lines. An empty path matches nothing.
    static std::vector<std::int32_t> pids(std::string_view executablePath, std::string_view output);

    // A decimal 32-bit signed integer: an optional sign, then digits only.
    static std::optional<std::int32_t> decimalInt32(std::string_view text);
};

} // namespace tidewell
