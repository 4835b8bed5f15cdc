#include "core/runtime/ProcessTable.h"

#include "core/support/Text.h"

#include <limits>

namespace tidewell {

std::optional<std::int32_t> ProcessTable::decimalInt32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::vector<std::int32_t> ProcessTable::pids(std::string_view executablePath,
                                             std::string_view output) {
    std::vector<std::int32_t> out;
    if (executablePath.empty()) {
        return out;
    }
    for (const auto& raw : text::splitLines(output)) {
        const auto line = text::trimWhitespace(raw);
        const auto space = line.find(' ');
        if (space == std::string::npos) {
            continue;
        }
        const auto pid = decimalInt32(std::string_view(line).substr(0, space));
        if (!pid) {
            continue;
        }
        const auto command = text::trimWhitespace(std::string_view(line).substr(space + 1));
        if (command == executablePath ||
            (text::startsWith(command, executablePath) && command.size() > executablePath.size() &&
             command[executablePath.size()] == ' ')) {
            out.push_back(*pid);
        }
    }
    return out;
}

} // namespace tidewell
