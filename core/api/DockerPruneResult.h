#pragma once

#include "core/support/StrictJson.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tidewell {

// What one prune removed.
struct DockerPruneResult {
    // Bytes reclaimed as the engine reports them; 0 when it reports nothing.
    std::int64_t spaceReclaimed = 0;
    // The ids or references the engine reports as removed.
    std::vector<std::string> deleted;

    // Reads a prune answer of any kind (containers, images, volumes). The first list present
    // wins, even when empty: "ContainersDeleted", then "VolumesDeleted", then "ImagesDeleted"
    // (each record's "Deleted", else its "Untagged"); the lists are never merged. Throws
    // json::JsonDecodeError when a listed key has the wrong type.
    static DockerPruneResult fromJson(const json::Json& answer);

    bool operator==(const DockerPruneResult&) const = default;
};

} // namespace tidewell
