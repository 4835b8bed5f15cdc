#pragma once

#include <cstdint>
#include <string>

namespace tidewell::testing {

// One frame of a multiplexed log stream: the stream (1 standard output, 2 standard error),
// three zero bytes, the payload's size in four bytes, most significant first, and the payload.
inline std::string logFrame(char stream, const std::string& payload) {
    std::string out{stream, 0, 0, 0};
    const auto size = static_cast<std::uint32_t>(payload.size());
    for (const int shift : {24, 16, 8, 0}) {
        out += static_cast<char>(size >> shift);
    }
    return out + payload;
}

} // namespace tidewell::testing
