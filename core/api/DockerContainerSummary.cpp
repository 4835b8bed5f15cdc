#include "core/api/DockerContainerSummary.h"

#include "core/api/DockerJson.h"
#include "core/support/Text.h"

namespace tidewell {

DockerNetworkSettings DockerNetworkSettings::fromJson(const json::Json& value) {
    json::requireObject(value, "NetworkSettings");
    DockerNetworkSettings out;
    if (const json::Json* networks = json::field(value, "Networks")) {
        json::requireObject(*networks, "Networks");
        std::map<std::string, DockerNetworkEndpoint> map;
        for (const auto& [name, endpoint] : networks->items()) {
            map.emplace(name, DockerNetworkEndpoint::fromJson(endpoint));
        }
        out.networks = std::move(map);
    }
    return out;
}

std::string DockerContainerSummary::name() const {
    if (!names || names->empty()) {
        return id;
    }
    const std::string& first = names->front();
    const std::size_t start = first.find_first_not_of('/');
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = first.find_last_not_of('/');
    return first.substr(start, end - start + 1);
}

bool DockerContainerSummary::isRunning() const {
    return state && text::lowercased(*state) == "running";
}

const std::string* DockerContainerSummary::label(const char* key) const {
    if (!labels) {
        return nullptr;
    }
    const auto found = labels->find(key);
    return found == labels->end() ? nullptr : &found->second;
}

std::optional<std::string> DockerContainerSummary::composeProject() const {
    const std::string* value = label(composeProjectLabel);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::optional<std::string> DockerContainerSummary::composeService() const {
    const std::string* value = label(composeServiceLabel);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::optional<std::string> DockerContainerSummary::portSummary() const {
    if (!ports || ports->empty()) {
        return std::nullopt;
    }
    std::string out;
    for (const DockerPort& port : *ports) {
        if (!out.empty()) {
            out += ", ";
        }
        out += port.summary();
    }
    return out;
}

std::vector<std::string> DockerContainerSummary::networkNames() const {
    std::vector<std::string> out;
    if (networkSettings && networkSettings->networks) {
        // std::map keeps its keys in byte order, which is code-point order for UTF-8.
        for (const auto& entry : *networkSettings->networks) {
            out.push_back(entry.first);
        }
    }
    return out;
}

bool DockerContainerSummary::publishesPorts() const {
    if (!ports) {
        return false;
    }
    for (const DockerPort& port : *ports) {
        if (port.publicPort && *port.publicPort != 0) {
            return true;
        }
    }
    return false;
}

DockerContainerSummary DockerContainerSummary::fromJson(const json::Json& value) {
    json::requireObject(value, "container");
    DockerContainerSummary out;
    out.id = json::requiredString(value, "Id");
    out.names = json::optionalStringArray(value, "Names");
    out.image = json::optionalString(value, "Image");
    out.imageID = json::optionalString(value, "ImageID");
    out.command = json::optionalString(value, "Command");
    out.created = json::optionalInt64(value, "Created");
    out.state = json::optionalString(value, "State");
    out.status = json::optionalString(value, "Status");
    out.labels = json::optionalStringMap(value, "Labels");
    if (const json::Json* ports = json::field(value, "Ports")) {
        out.ports = DockerJsonReader<std::vector<DockerPort>>::read(*ports);
    }
    if (const json::Json* settings = json::field(value, "NetworkSettings")) {
        out.networkSettings = DockerNetworkSettings::fromJson(*settings);
    }
    return out;
}

} // namespace tidewell
