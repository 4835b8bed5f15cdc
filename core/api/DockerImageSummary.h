#pragma once

#include "core/support/StrictJson.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// One element of "/images/json".
struct DockerImageSummary {
    std::string id;                                         // "Id", required
    std::optional<std::vector<std::string>> repositoryTags; // "RepoTags"
    std::optional<std::int64_t> size;                       // "Size", bytes
    std::optional<std::int64_t> created;                    // "Created", seconds since 1970
    std::optional<std::string> architecture;                // "Architecture"
    std::optional<std::string> operatingSystem;             // "Os"

    static DockerImageSummary fromJson(const json::Json& value);
    bool operator==(const DockerImageSummary&) const = default;
};

} // namespace tidewell
