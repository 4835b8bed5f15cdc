#pragma once

#include <optional>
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

// The update feed's location; none when the build configured none.
std::optional<std::string> updateFeedURL();
// The key that signs updates as the build wrote it (the placeholder when none was given); none
// when the build left it empty.
std::optional<std::string> updatePublicKey();

// `value`, or "unknown" when it is empty.
std::string valueOrUnknown(std::string_view value);

} // namespace tidewell::BuildInfo
