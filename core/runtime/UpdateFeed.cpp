#include "core/runtime/UpdateFeed.h"

#include "core/support/Text.h"

#include <string_view>

namespace tidewell {

const std::string UpdateFeed::unsubstitutedKeyPlaceholder = "$(TIDEWELL_UPDATE_PUBLIC_KEY)";

namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether every character may appear in a URI (RFC 3986): unreserved, reserved, or a percent
// sign followed by two hexadecimal digits.
bool hasOnlyUriCharacters(std::string_view text) {
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!isAlpha(c) && !isDigit(c) && allowed.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

struct ParsedUrl {
    std::optional<std::string> scheme;
    std::optional<std::string> host;
};

// Splits a URI reference into its scheme and host (RFC 3986, section 3 and appendix B); nothing
// when the text is not a URI reference.
std::optional<ParsedUrl> parseUrl(std::string_view text) {
    if (text.empty() || !hasOnlyUriCharacters(text)) {
        return std::nullopt;
    }
    ParsedUrl parsed;
    std::string_view rest = text;
    const auto colon = rest.find(':');
    const auto firstDelimiter = rest.find_first_of("/?#");
    if (colon != std::string_view::npos && colon > 0 &&
        (firstDelimiter == std::string_view::npos || colon < firstDelimiter)) {
        const auto scheme = rest.substr(0, colon);
        bool valid = isAlpha(scheme.front());
        for (char c : scheme) {
            valid = valid && (isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.');
        }
        if (!valid) {
            return std::nullopt;
        }
        parsed.scheme = std::string(scheme);
        rest.remove_prefix(colon + 1);
    }
    if (rest.substr(0, 2) != "//") {
        return parsed;
    }
    rest.remove_prefix(2);
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return std::nullopt;
            }
            port = after.substr(1);
        }
    } else if (const auto portColon = authority.rfind(':'); portColon != std::string_view::npos) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
    }
    if (host.find_first_of("[]") != std::string_view::npos && host.front() != '[') {
        return std::nullopt;
    }
    for (char c : port) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
    }
    parsed.host = std::string(host);
    return parsed;
}

} // namespace

std::optional<UpdateFeed> UpdateFeed::resolve(const std::optional<std::string>& feedURL,
                                              const std::optional<std::string>& publicKey) {
    if (!feedURL || !publicKey) {
        return std::nullopt;
    }
    const auto location = text::trimWhitespaceAndNewlines(*feedURL);
    const auto key = text::trimWhitespaceAndNewlines(*publicKey);
    if (key.empty() || key == unsubstitutedKeyPlaceholder) {
        return std::nullopt;
    }
    const auto parsed = parseUrl(location);
    if (!parsed || parsed->scheme != "https" || !parsed->host || parsed->host->empty()) {
        return std::nullopt;
    }
    return UpdateFeed{location, key};
}

} // namespace tidewell
