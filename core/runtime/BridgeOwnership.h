#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tidewell {

// Who holds the Docker socket, from `lsof -Fpcn -- <socket>`, and whether it is our bridge.
struct BridgeOwnership {
    // The first "p<pid>" line's id.
    static std::optional<std::int32_t> holder(std::string_view lsofOutput);
    static bool isOurs(std::optional<std::int32_t> holder,
                       const std::vector<std::int32_t>& ourPIDs);
};

} // namespace tidewell
