#include "core/runtime/DockerContextOwnership.h"

namespace tidewell {

json::Json DockerContextOwnership::toJson() const {
    json::Json object = json::Json::object();
    if (previousContext) {
        object["previousContext"] = *previousContext;
    }
    object["removeContextOnUninstall"] = removeContextOnUninstall;
    return object;
}

DockerContextOwnership DockerContextOwnership::fromJson(const json::Json& object) {
    json::requireObject(object, "docker context ownership");
    return {json::optionalString(object, "previousContext"),
            json::requiredBool(object, "removeContextOnUninstall")};
}

} // namespace tidewell
