#include "core/api/ByteSize.h"

#include <charconv>

namespace tidewell::ByteSize {

std::string formatted(std::optional<std::int64_t> bytes) {
    if (!bytes || *bytes < 0) {
        return "\u2014";
    }
    if (*bytes < 1000) {
        return std::to_string(*bytes) + " B";
    }
    double value = static_cast<double>(*bytes) / 1000.0;
    std::size_t unit = 1;
    while (value >= 1000.0 && unit < units.size() - 1) {
        value /= 1000.0;
        ++unit;
    }
    // to_chars rounds the exact binary value to the nearest tenth, ties to even, like printf,
    // and never consults the locale.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr) + " " + std::string(units[unit]);
}

} // namespace tidewell::ByteSize
