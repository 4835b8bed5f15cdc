#include "core/api/DockerDiskUsage.h"

#include <limits>
#include <set>
#include <string>

namespace tidewell {

namespace {

template <typename Record>
std::vector<Record> listOrEmpty(const json::Json& object, std::string_view key) {
    const json::Json* list = json::field(object, key);
    if (list == nullptr) {
        return {};
    }
    return json::decodeArray(*list, Record::fromJson, key);
}

} // namespace

std::optional<std::int64_t> DockerDiskUsage::imageStorageSize() const {
    if ((layersSize && *layersSize > 0) || images.empty()) {
        return layersSize;
    }
    // podman lists an image once per tag, under the same id.
    std::set<std::string> counted;
    std::optional<std::int64_t> total;
    for (const DockerImageSummary& image : images) {
        if (!image.size || *image.size < 0 || !counted.insert(image.id).second) {
            continue;
        }
        // An engine's absurd sizes stop at the largest count rather than wrapping around.
        const std::int64_t sum = total.value_or(0);
        total = *image.size > std::numeric_limits<std::int64_t>::max() - sum
                    ? std::numeric_limits<std::int64_t>::max()
                    : sum + *image.size;
    }
    return total ? total : layersSize;
}

DockerDiskUsage DockerDiskUsage::fromJson(const json::Json& object) {
    json::requireObject(object, "disk usage");
    DockerDiskUsage usage;
    usage.layersSize = json::optionalInt64(object, "LayersSize");
    usage.images = listOrEmpty<DockerImageSummary>(object, "Images");
    usage.containers = listOrEmpty<DockerContainerSummary>(object, "Containers");
    usage.volumes = listOrEmpty<DockerVolumeSummary>(object, "Volumes");
    return usage;
}

} // namespace tidewell
