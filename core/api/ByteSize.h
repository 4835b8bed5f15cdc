#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Byte counts as short text in decimal units.
namespace tidewell::ByteSize {

inline constexpr std::array<std::string_view, 6> units = {"B", "kB", "MB", "GB", "TB", "PB"};

// "—" for no count or a negative one; "999 B"; otherwise one decimal, for example "1.5 kB". The
// decimal separator is always ".", whatever the process locale.
std::string formatted(std::optional<std::int64_t> bytes);

} // namespace tidewell::ByteSize
