#pragma once

#include <QPalette>
#include <QString>
#include <optional>

namespace tidewell {

// The system appearance the application follows. Desktops on this platform report it through
// the application palette, which the window's theme reads; TIDEWELL_APPEARANCE ("dark" or
// "light") sets that palette for a run, as a user's appearance setting would.
namespace AppAppearance {

inline constexpr const char* environmentVariable = "TIDEWELL_APPEARANCE";

// The appearance the value asks for: true for "dark", false for "light", none otherwise.
std::optional<bool> requested(const QString& value);

// A whole application palette for the appearance, in the theme's colours.
QPalette palette(bool dark);

// Reads the variable and, when it names an appearance, applies its palette to the application.
void applyRequested();

} // namespace AppAppearance
} // namespace tidewell
