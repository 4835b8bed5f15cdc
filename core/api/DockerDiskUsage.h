#pragma once

#include "core/api/DockerContainerSummary.h"
#include "core/api/DockerImageSummary.h"
#include "core/api/DockerJsonShape.h"
#include "core/api/DockerVolumeSummary.h"
#include "core/support/StrictJson.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// The engine's disk usage: the size of all image layers and what it counts as using space.
struct DockerDiskUsage {
    std::optional<std::int64_t> layersSize;
    // Absent or null lists read as empty; one bad element fails the whole answer.
    std::vector<DockerImageSummary> images;
    std::vector<DockerContainerSummary> containers;
    std::vector<DockerVolumeSummary> volumes;

    // Each listed image's "SharedSize" by image id: the bytes of its layers that other images
    // hold too. Absent, null or negative (a Docker engine's -1 for not counted) leaves it out.
    std::map<std::string, std::int64_t> imageSharedSizes;

    // The bytes the images take, as the overview shows them: `layersSize`, unless the engine
    // reports none (absent, or not above 0) while it lists images; then what the images' sizes
    // say, each image counted once however many of its tags are listed. podman reports no layer
    // size, and images built on one base each count the base in their size (the hidden images a
    // build leaves too): what an image shares with others is counted once, as the largest
    // shared part of any image, beside each image's own part (its size less its shared part).
    // That is the disk's figure where the shared layers are one base and its descendants (an
    // image's shared layers are always a base and some of its descendants), and less than it
    // where images share two unrelated bases; never the sum of the images' sizes.
    std::optional<std::int64_t> imageStorageSize() const;

    static DockerDiskUsage fromJson(const json::Json& object);
    // The members `fromJson` reads; its lists stop at their first element that is not a record.
    static const DockerJsonShape& jsonShape();

    bool operator==(const DockerDiskUsage&) const = default;
};

} // namespace tidewell
