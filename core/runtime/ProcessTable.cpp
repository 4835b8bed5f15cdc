#include "core/runtime/ProcessTable.h"

#include "core/support/Text.h"

#include <limits>

namespace tidewell {

std::optional<std::int32_t> ProcessTable::decimalInt32(std::string_view text) {
    const auto value = text::parseInteger(text, 10);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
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
