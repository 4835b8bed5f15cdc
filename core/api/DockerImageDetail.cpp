#include "core/api/DockerImageDetail.h"

namespace tidewell {

DockerImageDetail DockerImageDetail::fromJson(const json::Json& answer) {
    json::requireObject(answer, "image inspection");
    return DockerImageDetail{json::optionalString(answer, "Architecture"),
                             json::optionalString(answer, "Os")};
}

} // namespace tidewell
