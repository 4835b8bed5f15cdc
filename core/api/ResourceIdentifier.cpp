#include "core/api/ResourceIdentifier.h"

namespace tidewell::ResourceIdentifier {

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

std::string shortened(std::string_view id) {
    constexpr std::string_view prefix = "sha256:";
    constexpr std::size_t length = 12;
    if (id.starts_with(prefix)) {
        id.remove_prefix(prefix.size());
    }
    // All hexadecimal means all ASCII, so bytes and characters count alike here.
    bool allHex = true;
    for (const char c : id) {
        allHex = allHex && isHexDigit(c);
    }
    if (id.size() > length && allHex) {
        return std::string(id.substr(0, length));
    }
    return std::string(id);
}

} // namespace tidewell::ResourceIdentifier
