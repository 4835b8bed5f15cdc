#pragma once

#include <string>
#include <string_view>

// Values fixed when the application is built (app/CMakeLists.txt writes them through
// configure_file): what an info dictionary holds for a bundle on the desktop this was made for.
namespace tidewell::BuildInfo {

// The text a value reads as when the build left it empty.
inline constexpr std::string_view unknown = "unknown";

// The application's identifier, one per product ("com.tidewell.Tidewell" unless configured).
std::string bundleIdentifier();
// The build's version, recorded with the bridge identity.
std::string bundleVersion();

// `value`, or "unknown" when it is empty.
std::string valueOrUnknown(std::string_view value);

} // namespace tidewell::BuildInfo
