#include "core/api/DockerPruneResult.h"

namespace tidewell {

DockerPruneResult DockerPruneResult::fromJson(const json::Json& answer) {
    json::requireObject(answer, "prune answer");
    DockerPruneResult result;
    result.spaceReclaimed = json::optionalInt64(answer, "SpaceReclaimed").value_or(0);

    // Every list is read, so a wrongly typed one fails the answer even when an earlier one wins.
    auto containers = json::optionalStringArray(answer, "ContainersDeleted");
    auto volumes = json::optionalStringArray(answer, "VolumesDeleted");
    std::optional<std::vector<std::string>> images;
    if (const json::Json* records = json::field(answer, "ImagesDeleted")) {
        json::requireArray(*records, "ImagesDeleted");
        images.emplace();
        for (const auto& record : *records) {
            json::requireObject(record, "ImagesDeleted element");
            auto deleted = json::optionalString(record, "Deleted");
            auto untagged = json::optionalString(record, "Untagged");
            if (deleted) {
                images->push_back(std::move(*deleted));
            } else if (untagged) {
                images->push_back(std::move(*untagged));
            }
        }
    }

    if (containers) {
        result.deleted = std::move(*containers);
    } else if (volumes) {
        result.deleted = std::move(*volumes);
    } else if (images) {
        result.deleted = std::move(*images);
    }
    return result;
}

} // namespace tidewell
