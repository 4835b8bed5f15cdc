#include "core/compose/FileURL.h"

#include "core/api/PercentEncoding.h"
#include "core/support/Text.h"

#include <vector>

namespace tidewell::fileurl {

std::string text(const std::filesystem::path& absolutePath) {
    return "file://" + percentEncode(absolutePath.string(), "/");
}

std::optional<std::filesystem::path> path(std::string_view urlText) {
    constexpr std::string_view scheme = "file://";
    if (urlText.size() < scheme.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = urlText[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != scheme[i]) {
            return std::nullopt;
        }
    }
    std::string_view rest = urlText.substr(scheme.size());
    if (rest.starts_with("localhost/")) {
        rest.remove_prefix(std::string_view("localhost").size());
    }
    if (!rest.starts_with('/')) {
        return std::nullopt;
    }
    std::string decoded;
    decoded.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(rest[i]);
        if (c == '%') {
            if (i + 2 >= rest.size()) {
                return std::nullopt;
            }
            const int high = text::digitValue(rest[i + 1], 16);
            const int low = text::digitValue(rest[i + 2], 16);
            if (high < 0 || low < 0 || (high == 0 && low == 0)) {
                return std::nullopt;
            }
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c <= 0x20 || c == 0x7F || c == '?' || c == '#' || c == '"' || c == '<' ||
                   c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' || c == '|' ||
                   c == '}' || c == '[' || c == ']') {
            // Characters a URL may not hold bare (a query or fragment is no part of a file path).
            return std::nullopt;
        } else {
            decoded.push_back(static_cast<char>(c));
        }
    }
    return std::filesystem::path(decoded);
}

std::filesystem::path standardized(const std::filesystem::path& path) {
    const std::string text = path.string();
    const bool absolute = text.starts_with('/');
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string component = text.substr(start, end - start);
        if (component.empty() || component == ".") {
            // nothing
        } else if (component == "..") {
            if (!components.empty() && components.back() != "..") {
                components.pop_back();
            } else if (!absolute) {
                components.push_back(component);
            }
        } else {
            components.push_back(std::move(component));
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) {
            out.push_back('/');
        }
        out += components[i];
    }
    if (out.empty()) {
        out.push_back('.');
    }
    return out;
}

} // namespace tidewell::fileurl
