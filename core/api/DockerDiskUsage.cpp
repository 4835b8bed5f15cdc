#include "core/api/DockerDiskUsage.h"

#include <algorithm>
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
    // An engine's absurd sizes stop at the largest count rather than wrapping around.
    const auto saturatingSum = [](std::int64_t a, std::int64_t b) {
        return b > std::numeric_limits<std::int64_t>::max() - a
                   ? std::numeric_limits<std::int64_t>::max()
                   : a + b;
    };
    // podman lists an image once per tag, under the same id.
    std::set<std::string> counted;
    std::optional<std::int64_t> own;
    std::int64_t largestShared = 0;
    for (const DockerImageSummary& image : images) {
        if (!image.size || *image.size < 0 || !counted.insert(image.id).second) {
            continue;
        }
        const auto shared = imageSharedSizes.find(image.id);
        const std::int64_t sharedPart =
            shared == imageSharedSizes.end() ? 0 : std::min(shared->second, *image.size);
        own = saturatingSum(own.value_or(0), *image.size - sharedPart);
        largestShared = std::max(largestShared, sharedPart);
    }
    return own ? saturatingSum(*own, largestShared) : layersSize;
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
    // Only read for the image storage: a value that is not a count leaves it out rather than
    // failing an answer that read before.
    if (const json::Json* images = json::field(object, "Images")) {
        for (const json::Json& image : *images) {
            const json::Json* shared = json::field(image, "SharedSize");
            if (shared != nullptr && shared->is_number_integer() && *shared >= 0 &&
                *shared <= std::numeric_limits<std::int64_t>::max()) {
                usage.imageSharedSizes.insert_or_assign(json::requiredString(image, "Id"),
                                                        shared->get<std::int64_t>());
            }
        }
    }
    usage.containers = listOrEmpty<DockerContainerSummary>(object, "Containers");
    usage.volumes = listOrEmpty<DockerVolumeSummary>(object, "Volumes");
    return usage;
}

} // namespace tidewell
