#include "core/runtime/BridgeOwnership.h"

#include "core/runtime/ProcessTable.h"
#include "core/support/Text.h"

#include <algorithm>

namespace tidewell {

std::optional<std::int32_t> BridgeOwnership::holder(std::string_view lsofOutput) {
    for (const auto& line : text::splitLines(lsofOutput)) {
        if (line.size() > 1 && line.front() == 'p') {
            if (auto pid = ProcessTable::decimalInt32(std::string_view(line).substr(1))) {
                return pid;
            }
        }
    }
    return std::nullopt;
}

std::string BridgeOwnership::entriesNaming(std::string_view lsofOutput,
                                           std::string_view socketPath) {
    // Linux writes "n<path> type=STREAM", other systems "n<path>".
    const auto names = [&](std::string_view line) {
        if (line.size() < socketPath.size() + 1 || line.front() != 'n' ||
            line.substr(1, socketPath.size()) != socketPath) {
            return false;
        }
        const std::string_view rest = line.substr(1 + socketPath.size());
        return rest.empty() || rest.front() == ' ';
    };
    std::string kept;
    std::string entry;
    bool named = false;
    const auto finishEntry = [&] {
        if (named) {
            kept += entry;
        }
        entry.clear();
        named = false;
    };
    for (const auto& line : text::splitLines(lsofOutput)) {
        if (!line.empty() && line.front() == 'p') {
            finishEntry();
        }
        entry += line;
        entry += '\n';
        named = named || names(line);
    }
    finishEntry();
    return kept;
}

bool BridgeOwnership::isOurs(std::optional<std::int32_t> holder,
                             const std::vector<std::int32_t>& ourPIDs) {
    return holder && std::find(ourPIDs.begin(), ourPIDs.end(), *holder) != ourPIDs.end();
}

} // namespace tidewell
