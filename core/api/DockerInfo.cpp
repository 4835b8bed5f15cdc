#include "core/api/DockerInfo.h"

namespace tidewell {

DockerInfo DockerInfo::fromJson(const json::Json& value) {
    json::requireObject(value, "info");
    DockerInfo out;
    out.serverVersion = json::optionalString(value, "ServerVersion");
    out.operatingSystem = json::optionalString(value, "OperatingSystem");
    out.architecture = json::optionalString(value, "Architecture");
    out.containers = json::optionalInt64(value, "Containers");
    out.images = json::optionalInt64(value, "Images");
    return out;
}

} // namespace tidewell
