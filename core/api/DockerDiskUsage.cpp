#include "core/api/DockerDiskUsage.h"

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
