#include "core/api/DockerImageSummary.h"

namespace tidewell {

DockerImageSummary DockerImageSummary::fromJson(const json::Json& value) {
    json::requireObject(value, "image");
    DockerImageSummary out;
    out.id = json::requiredString(value, "Id");
    out.repositoryTags = json::optionalStringArray(value, "RepoTags");
    out.size = json::optionalInt64(value, "Size");
    out.created = json::optionalInt64(value, "Created");
    out.architecture = json::optionalString(value, "Architecture");
    out.operatingSystem = json::optionalString(value, "Os");
    return out;
}

} // namespace tidewell
