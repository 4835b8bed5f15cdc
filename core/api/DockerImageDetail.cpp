#include "core/api/DockerImageDetail.h"

namespace tidewell {

DockerImageDetail DockerImageDetail::fromJson(const json::Json& answer) {
    json::requireObject(answer, "image inspection");
    return DockerImageDetail{json::optionalString(answer, "Architecture"),
                             json::optionalString(answer, "Os")};
}

const DockerJsonShape& DockerImageDetail::jsonShape() {
    static const DockerJsonShape shape = DockerJsonShape::object({
        {"Architecture", DockerJsonShape::scalar()},
        {"Os", DockerJsonShape::scalar()},
    });
    return shape;
}

} // namespace tidewell
