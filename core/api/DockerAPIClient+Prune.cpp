#include "core/api/DockerAPIClient.h"

namespace tidewell {

DockerPruneResult DockerAPIClient::prune(std::string_view path) const {
    return decode<DockerPruneResult>(request("POST", path, std::nullopt, quickTimeout));
}

} // namespace tidewell
