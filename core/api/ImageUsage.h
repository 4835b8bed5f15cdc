#pragma once

#include "core/api/DockerContainerSummary.h"
#include "core/api/DockerImageSummary.h"

#include <vector>

namespace tidewell {

// Which containers use an image: one rule for the images screen's "used by" and for explaining
// why the engine refuses to remove an image.
namespace ImageUsage {

// A single pass that keeps the containers' order. A container with an image id matches by that
// id alone (equal, or its 12-character short form a prefix of the image's id, with or without
// "sha256:" on either side); one without matches by its image reference (one of the image's
// tags, or the image's id).
std::vector<DockerContainerSummary>
containersUsing(const DockerImageSummary& image,
                const std::vector<DockerContainerSummary>& containers);

} // namespace ImageUsage

} // namespace tidewell
