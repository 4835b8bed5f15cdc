#include "core/api/DockerNetworkSummary.h"

namespace tidewell {

namespace {

void putOptional(json::Json& out, const char* key, const std::optional<std::string>& value) {
    if (value) {
        out[key] = *value;
    }
}

} // namespace

DockerIPAMConfig DockerIPAMConfig::fromJson(const json::Json& object) {
    json::requireObject(object, "IPAM.Config");
    return DockerIPAMConfig{json::optionalString(object, "Subnet"),
                            json::optionalString(object, "Gateway")};
}

json::Json DockerIPAMConfig::toJson() const {
    json::Json out = json::Json::object();
    putOptional(out, "Subnet", subnet);
    putOptional(out, "Gateway", gateway);
    return out;
}

DockerIPAM DockerIPAM::fromJson(const json::Json& object) {
    json::requireObject(object, "IPAM");
    DockerIPAM ipam;
    if (const json::Json* config = json::field(object, "Config")) {
        ipam.config = json::decodeArray(*config, DockerIPAMConfig::fromJson, "IPAM.Config");
    }
    return ipam;
}

json::Json DockerIPAM::toJson() const {
    json::Json out = json::Json::object();
    if (config) {
        json::Json pools = json::Json::array();
        for (const auto& pool : *config) {
            pools.push_back(pool.toJson());
        }
        out["Config"] = std::move(pools);
    }
    return out;
}

std::optional<std::string> DockerNetworkSummary::subnet() const {
    if (declaredSubnet) {
        return declaredSubnet;
    }
    if (ipam && ipam->config && !ipam->config->empty()) {
        return ipam->config->front().subnet;
    }
    return std::nullopt;
}

std::optional<std::string> DockerNetworkSummary::gateway() const {
    if (declaredGateway) {
        return declaredGateway;
    }
    if (ipam && ipam->config && !ipam->config->empty()) {
        return ipam->config->front().gateway;
    }
    return std::nullopt;
}

DockerNetworkSummary DockerNetworkSummary::fromJson(const json::Json& object) {
    json::requireObject(object, "network");
    DockerNetworkSummary network;
    network.id = json::requiredString(object, "Id");
    network.name = json::requiredString(object, "Name");
    network.driver = json::optionalString(object, "Driver");
    network.scope = json::optionalString(object, "Scope");
    network.declaredSubnet = json::optionalString(object, "Subnet");
    network.declaredGateway = json::optionalString(object, "Gateway");
    if (const json::Json* ipam = json::field(object, "IPAM")) {
        network.ipam = DockerIPAM::fromJson(*ipam);
    }
    if (const json::Json* containers = json::field(object, "Containers")) {
        json::requireObject(*containers, "Containers");
        std::vector<std::string> ids;
        for (const auto& [id, endpoint] : containers->items()) {
            ids.push_back(id);
        }
        network.containerIDs = std::move(ids);
    }
    return network;
}

json::Json DockerNetworkSummary::toJson() const {
    json::Json out = json::Json::object();
    out["Id"] = id;
    out["Name"] = name;
    putOptional(out, "Driver", driver);
    putOptional(out, "Scope", scope);
    putOptional(out, "Subnet", declaredSubnet);
    putOptional(out, "Gateway", declaredGateway);
    if (ipam) {
        out["IPAM"] = ipam->toJson();
    }
    if (containerIDs) {
        json::Json containers = json::Json::object();
        for (const auto& containerID : *containerIDs) {
            containers[containerID] = json::Json::object();
        }
        out["Containers"] = std::move(containers);
    }
    return out;
}

} // namespace tidewell
