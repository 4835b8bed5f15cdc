#pragma once

#include "core/support/StrictJson.h"

#include <optional>
#include <string>

namespace tidewell {

// The answer of "/version".
struct DockerVersion {
    std::optional<std::string> version;         // "Version"
    std::optional<std::string> apiVersion;      // "ApiVersion"
    std::optional<std::string> minAPIVersion;   // "MinAPIVersion"
    std::optional<std::string> gitCommit;       // "GitCommit"
    std::optional<std::string> operatingSystem; // "Os"
    std::optional<std::string> architecture;    // "Arch"

    static DockerVersion fromJson(const json::Json& value);
    bool operator==(const DockerVersion&) const = default;
};

} // namespace tidewell
