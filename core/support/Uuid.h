#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// A 128-bit universally unique identifier.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // A fresh random (version 4) identifier.
    static Uuid random();
    // The canonical 36-character form (8-4-4-4-12 hexadecimal digits); either letter case.
    static std::optional<Uuid> parse(std::string_view text);
    // The canonical form with upper-case letters.
    std::string text() const;

    auto operator<=>(const Uuid&) const = default;
};

} // namespace tidewell
