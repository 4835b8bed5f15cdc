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

const DockerJsonShape& DockerDiskUsage::jsonShape() {
    using Shape = DockerJsonShape;
    static const Shape shape = [] {
        const Shape port = Shape::object({
            {"IP", Shape::scalar()},
            {"PrivatePort", Shape::scalar()},
            {"PublicPort", Shape::scalar()},
            {"Type", Shape::scalar()},
        });
        const Shape container = Shape::object({
            {"Id", Shape::scalar()},
            {"Names", Shape::list(Shape::scalar(), isJsonString)},
            {"Image", Shape::scalar()},
            {"ImageID", Shape::scalar()},
            {"Command", Shape::scalar()},
            {"Created", Shape::scalar()},
            {"State", Shape::scalar()},
            {"Status", Shape::scalar()},
            {"Labels", Shape::map(Shape::scalar())},
            {"Ports", Shape::list(port, decodesAs<DockerPort>)},
            // Whatever stands under a network's name is taken, so it is kept empty.
            {"NetworkSettings", Shape::object({{"Networks", Shape::map(Shape::scalar())}})},
        });
        const Shape image = Shape::object({
            {"Id", Shape::scalar()},
            {"RepoTags", Shape::list(Shape::scalar(), isJsonString)},
            {"Size", Shape::scalar()},
            {"SharedSize", Shape::scalar()},
            {"Created", Shape::scalar()},
            {"Architecture", Shape::scalar()},
            {"Os", Shape::scalar()},
        });
        return Shape::object({
            {"LayersSize", Shape::scalar()},
            {"Images", Shape::list(image, decodesAs<DockerImageSummary>)},
            {"Containers", Shape::list(container, decodesAs<DockerContainerSummary>)},
            {"Volumes",
             Shape::list(DockerVolumeSummary::jsonShape(), decodesAs<DockerVolumeSummary>)},
        });
    }();
    return shape;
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
