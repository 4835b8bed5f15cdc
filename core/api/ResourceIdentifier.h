#pragma once

#include <string>
#include <string_view>

// Engine ids shortened for display.
namespace tidewell::ResourceIdentifier {

// Drops a "sha256:" prefix, then cuts what remains to 12 characters when it is longer and all
// hexadecimal digits; anything else (an image reference, say) stays as it is.
std::string shortened(std::string_view id);

} // namespace tidewell::ResourceIdentifier
