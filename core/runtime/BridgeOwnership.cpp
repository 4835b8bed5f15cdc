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

bool BridgeOwnership::isOurs(std::optional<std::int32_t> holder,
                             const std::vector<std::int32_t>& ourPIDs) {
    return holder && std::find(ourPIDs.begin(), ourPIDs.end(), *holder) != ourPIDs.end();
}

} // namespace tidewell
