#pragma once

#include "core/api/DockerContainerSummary.h"
#include "core/api/DockerImageSummary.h"
#include "core/api/DockerJsonShape.h"
#include "core/api/DockerVolumeSummary.h"
#include "core/support/StrictJson.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tidewell {

// The engine's disk usage: the size of all image layers and what it counts as using space.
struct DockerDiskUsage {
    std::optional<std::int64_t> layersSize;
    // Absent or null lists read as empty; one bad element fails the whole answer.
    std::vector<DockerImageSummary> images;
    std::vector<DockerContainerSummary> containers;
    std::vector<DockerVolumeSummary> volumes;

    // The bytes the images take, as the overview shows them: `layersSize`, unless the engine
    // reports none (absent, or not above 0) while it lists images; then the images' own sizes,
    // each image counted once however many of its tags are listed. podman reports no layer size.
    std::optional<std::int64_t> imageStorageSize() const;

    static DockerDiskUsage fromJson(const json::Json& object);
    // The members `fromJson` reads; its lists stop at their first element that is not a record.
    static const DockerJsonShape& jsonShape();

    bool operator==(const DockerDiskUsage&) const = default;
};

} // namespace tidewell
