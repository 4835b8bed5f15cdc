#include "core/compose/FileURL.h"

#include <vector>

namespace tidewell::fileurl {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string text(const std::filesystem::path& absolutePath) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (const unsigned char c : absolutePath.string()) {
        if (isUnreserved(c) || c == '/') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0x0F]);
        }
    }
    return out;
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
            const int high = hexValue(rest[i + 1]);
            const int low = hexValue(rest[i + 2]);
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
        out = ".";
    }
    return out;
}

} // namespace tidewell::fileurl
