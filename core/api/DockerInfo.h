#pragma once

#include "core/support/StrictJson.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tidewell {

// The answer of "/info", reduced to what the screens show.
struct DockerInfo {
    std::optional<std::string> serverVersion;   // "ServerVersion"
    std::optional<std::string> operatingSystem; // "OperatingSystem"
    std::optional<std::string> architecture;    // "Architecture"
    std::optional<std::int64_t> containers;     // "Containers"
    std::optional<std::int64_t> images;         // "Images"

    static DockerInfo fromJson(const json::Json& value);
    bool operator==(const DockerInfo&) const = default;
};

} // namespace tidewell
