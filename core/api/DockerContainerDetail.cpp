#include "core/api/DockerContainerDetail.h"

#include "core/support/Text.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace tidewell {

namespace {

std::optional<std::string> detailLabel(const std::map<std::string, std::string>& labels,
                                       const std::string& key) {
    const auto found = labels.find(key);
    if (found == labels.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string trimSlashes(const std::string& text) {
    const auto first = text.find_first_not_of('/');
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of('/');
    return text.substr(first, last - first + 1);
}

// "9000/tcp": the container port and its protocol. A key that is not a number keeps no port.
DockerPort containerSide(const std::string& key) {
    DockerPort port;
    const auto slash = key.find('/');
    port.privatePort = text::parseInteger(key.substr(0, slash));
    if (slash != std::string::npos) {
        port.type = key.substr(slash + 1);
    }
    return port;
}

std::vector<DockerPort> inspectedPorts(const json::Json& map) {
    json::requireObject(map, "NetworkSettings.Ports");
    std::vector<DockerPort> ports;
    for (const auto& [key, bindings] : map.items()) {
        const DockerPort exposed = containerSide(key);
        if (bindings.is_null() || (bindings.is_array() && bindings.empty())) {
            ports.push_back(exposed);
            continue;
        }
        json::requireArray(bindings, key);
        for (const json::Json& binding : bindings) {
            json::requireObject(binding, key);
            DockerPort port = exposed;
            const auto hostIp = json::optionalString(binding, "HostIp");
            if (hostIp && !hostIp->empty()) {
                port.ip = hostIp;
            }
            if (const auto hostPort = json::optionalString(binding, "HostPort")) {
                port.publicPort = text::parseInteger(*hostPort);
            }
            ports.push_back(std::move(port));
        }
    }
    // The map's keys are text ("10000/tcp" before "80/tcp"); the ports go by number.
    std::stable_sort(ports.begin(), ports.end(), [](const DockerPort& a, const DockerPort& b) {
        return std::tie(a.privatePort, a.type, a.publicPort, a.ip) <
               std::tie(b.privatePort, b.type, b.publicPort, b.ip);
    });
    return ports;
}

} // namespace

std::vector<DockerPort> allPorts(const std::optional<std::vector<DockerPort>>& inspected,
                                 const std::optional<std::vector<DockerPort>>& listed) {
    std::vector<DockerPort> ports = inspected.value_or(std::vector<DockerPort>{});
    const std::size_t fromInspection = ports.size();
    for (const DockerPort& port : listed.value_or(std::vector<DockerPort>{})) {
        const auto known = ports.begin() + static_cast<std::ptrdiff_t>(fromInspection);
        if (std::find(ports.begin(), known, port) == known) {
            ports.push_back(port);
        }
    }
    return ports;
}

std::optional<std::string> DockerContainerDetail::composeProject() const {
    return detailLabel(labels, "com.docker.compose.project");
}

std::optional<std::string> DockerContainerDetail::composeService() const {
    return detailLabel(labels, "com.docker.compose.service");
}

const DockerJsonShape& DockerContainerDetail::jsonShape() {
    using Shape = DockerJsonShape;
    static const Shape shape = Shape::object({
        {"Id", Shape::scalar()},
        {"Name", Shape::scalar()},
        {"Created", Shape::scalar()},
        {"Image", Shape::scalar()},
        {"State", Shape::object({
                      {"Status", Shape::scalar()},
                      {"Running", Shape::scalar()},
                      {"ExitCode", Shape::scalar()},
                      {"StartedAt", Shape::scalar()},
                      {"FinishedAt", Shape::scalar()},
                  })},
        {"Config", Shape::object({
                       {"Image", Shape::scalar()},
                       {"Entrypoint", Shape::list(Shape::scalar(), isJsonString)},
                       {"Cmd", Shape::list(Shape::scalar(), isJsonString)},
                       {"Labels", Shape::map(Shape::scalar())},
                   })},
        {"HostConfig", Shape::object({{"Memory", Shape::scalar()}})},
        {"NetworkSettings", Shape::object({
                                {"Ports", Shape::map(Shape::list(Shape::object({
                                                                     {"HostIp", Shape::scalar()},
                                                                     {"HostPort", Shape::scalar()},
                                                                 }),
                                                                 isJsonObject))},
                            })},
    });
    return shape;
}

DockerContainerDetail DockerContainerDetail::fromJson(const json::Json& answer) {
    json::requireObject(answer, "container inspection");
    DockerContainerDetail detail;
    detail.id = json::requiredString(answer, "Id");
    const auto name = json::optionalString(answer, "Name");
    detail.name = name ? trimSlashes(*name) : detail.id;
    detail.created = json::optionalString(answer, "Created");
    detail.image = json::optionalString(answer, "Image");

    if (const json::Json* state = json::field(answer, "State")) {
        json::requireObject(*state, "State");
        detail.status = json::optionalString(*state, "Status");
        detail.isRunning = json::optionalBool(*state, "Running").value_or(false);
        detail.exitCode = json::optionalInt64(*state, "ExitCode");
        detail.startedAt = json::optionalString(*state, "StartedAt");
        detail.finishedAt = json::optionalString(*state, "FinishedAt");
    }

    if (const json::Json* config = json::field(answer, "Config")) {
        json::requireObject(*config, "Config");
        const auto configImage = json::optionalString(*config, "Image");
        if (!detail.image) {
            detail.image = configImage;
        }
        std::vector<std::string> parts =
            json::optionalStringArray(*config, "Entrypoint").value_or(std::vector<std::string>{});
        for (auto& part :
             json::optionalStringArray(*config, "Cmd").value_or(std::vector<std::string>{})) {
            parts.push_back(std::move(part));
        }
        if (!parts.empty()) {
            std::string joined = parts.front();
            for (std::size_t i = 1; i < parts.size(); ++i) {
                joined += ' ';
                joined += parts[i];
            }
            detail.command = std::move(joined);
        }
        detail.labels = json::optionalStringMap(*config, "Labels")
                            .value_or(std::map<std::string, std::string>{});
    }

    if (const json::Json* hostConfig = json::field(answer, "HostConfig")) {
        json::requireObject(*hostConfig, "HostConfig");
        const auto memory = json::optionalInt64(*hostConfig, "Memory");
        if (memory && *memory > 0) {
            detail.memoryLimitBytes = memory;
        }
    }

    if (const json::Json* settings = json::field(answer, "NetworkSettings")) {
        json::requireObject(*settings, "NetworkSettings");
        if (const json::Json* ports = json::field(*settings, "Ports")) {
            detail.ports = inspectedPorts(*ports);
        }
    }
    return detail;
}

} // namespace tidewell
