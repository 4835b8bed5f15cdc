#include "core/api/DockerAPIClient.h"

namespace tidewell {

DockerDiskUsage DockerAPIClient::diskUsage() const {
    return decode<DockerDiskUsage>(
        request("GET", "/system/df", std::nullopt, quickTimeout, DockerAnswerKind::listing));
}

} // namespace tidewell
