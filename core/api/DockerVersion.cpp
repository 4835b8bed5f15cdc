#include "core/api/DockerVersion.h"

namespace tidewell {

DockerVersion DockerVersion::fromJson(const json::Json& value) {
    json::requireObject(value, "version");
    DockerVersion out;
    out.version = json::optionalString(value, "Version");
    out.apiVersion = json::optionalString(value, "ApiVersion");
    out.minAPIVersion = json::optionalString(value, "MinAPIVersion");
    out.gitCommit = json::optionalString(value, "GitCommit");
    out.operatingSystem = json::optionalString(value, "Os");
    out.architecture = json::optionalString(value, "Arch");
    return out;
}

} // namespace tidewell
