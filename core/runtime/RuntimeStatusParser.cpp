#include "core/runtime/RuntimeStatusParser.h"

#include "core/support/Text.h"

namespace tidewell {

namespace {

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < line.size()) {
        const auto end = line.find_first_of(" \t", start);
        const auto stop = end == std::string_view::npos ? line.size() : end;
        if (stop > start) {
            out.push_back(line.substr(start, stop - start));
        }
        start = stop + 1;
    }
    return out;
}

} // namespace

bool RuntimeStatusParser::isRunning(std::string_view output) {
    const auto lower = text::lowercased(output);
    if (lower.find("apiserver is not running") != std::string::npos) {
        return false;
    }
    if (lower.find("apiserver is running") != std::string::npos) {
        return true;
    }
    for (const auto& line : text::splitLines(lower)) {
        const auto parts = fields(line);
        if (parts.size() >= 2 && parts[0] == "status" && parts[1] == "running") {
            return true;
        }
    }
    return false;
}

std::optional<std::string> RuntimeStatusParser::appRoot(std::string_view output) {
    constexpr std::string_view key = "appRoot";
    for (const auto& raw : text::splitLines(output)) {
        const auto line = text::trimWhitespace(raw);
        if (!text::startsWith(line, key) || line.size() == key.size()) {
            continue;
        }
        std::size_t offset = key.size();
        if (!text::isWhitespace(text::nextScalar(line, offset))) {
            continue;
        }
        auto value = text::trimWhitespace(std::string_view(line).substr(key.size()));
        if (value.empty()) {
            return std::nullopt;
        }
        if (value.size() > 1 && value.back() == '/') {
            value.pop_back();
        }
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> RuntimeStatusParser::missingAppRoot(std::string_view output,
                                                               const PathExistsTest& exists) {
    if (!isRunning(output)) {
        return std::nullopt;
    }
    auto root = appRoot(output);
    if (root && !exists(*root)) {
        return root;
    }
    return std::nullopt;
}

} // namespace tidewell
