#include "core/api/ImageUsage.h"

#include <set>
#include <string>
#include <string_view>

namespace tidewell::ImageUsage {
namespace {

std::string_view withoutDigestPrefix(std::string_view id) {
    constexpr std::string_view prefix = "sha256:";
    if (id.starts_with(prefix)) {
        id.remove_prefix(prefix.size());
    }
    return id;
}

} // namespace

std::vector<DockerContainerSummary>
containersUsing(const DockerImageSummary& image,
                const std::vector<DockerContainerSummary>& containers) {
    const std::string_view imageID = withoutDigestPrefix(image.id);
    std::set<std::string> tags;
    if (image.repositoryTags) {
        tags.insert(image.repositoryTags->begin(), image.repositoryTags->end());
    }
    std::vector<DockerContainerSummary> result;
    for (const DockerContainerSummary& container : containers) {
        bool matches = false;
        if (container.imageID && !container.imageID->empty()) {
            const std::string_view id = withoutDigestPrefix(*container.imageID);
            matches = id == imageID || (id.size() == 12 && imageID.starts_with(id));
        } else if (container.image) {
            matches =
                tags.contains(*container.image) || withoutDigestPrefix(*container.image) == imageID;
        }
        if (matches) {
            result.push_back(container);
        }
    }
    return result;
}

} // namespace tidewell::ImageUsage
