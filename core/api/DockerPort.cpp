#include "core/api/DockerPort.h"

namespace tidewell {

std::string DockerPort::summary() const {
    std::string containerSide = privatePort ? std::to_string(*privatePort) : "?";
    if (type) {
        containerSide += "/" + *type;
    }
    if (!publicPort) {
        return containerSide;
    }
    std::string out;
    if (ip) {
        out = *ip + ":";
    }
    return out + std::to_string(*publicPort) + "->" + containerSide;
}

DockerPort DockerPort::fromJson(const json::Json& value) {
    json::requireObject(value, "port");
    DockerPort out;
    out.ip = json::optionalString(value, "IP");
    out.privatePort = json::optionalInt64(value, "PrivatePort");
    out.publicPort = json::optionalInt64(value, "PublicPort");
    out.type = json::optionalString(value, "Type");
    return out;
}

} // namespace tidewell
