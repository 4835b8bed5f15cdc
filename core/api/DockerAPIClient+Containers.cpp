#include "core/api/DockerAPIClient.h"
#include "core/api/DockerAPIError.h"
#include "core/api/DockerLogDemultiplexer.h"
#include "core/api/DockerLogText.h"

namespace tidewell {

namespace {

// Container ids come from the engine, but they are encoded like any other text so that no id
// can change the path, add a query or start a header; a real id (hexadecimal, or a name of
// letters, digits, "_", "." and "-") is sent unchanged.
std::string containerPath(std::string_view id, std::string_view rest = {}) {
    return "/containers/" + DockerAPIClient::pathEncoded(id) + std::string(rest);
}

// A start, stop or restart answered 304: the container already is in the state asked for, so the
// request has done what the caller wanted. Any other answer reaches the caller.
template <typename Request> void changeState(Request request) {
    try {
        request();
    } catch (const DockerAPIError& error) {
        if (error.kind() != DockerAPIError::Kind::httpStatus || error.statusCode() != 304) {
            throw;
        }
    }
}

} // namespace

std::vector<DockerContainerSummary> DockerAPIClient::listContainers(bool all,
                                                                    std::stop_token stop) const {
    return decode<std::vector<DockerContainerSummary>>(
        requestWithRetry(all ? "/containers/json?all=1" : "/containers/json", stop));
}

void DockerAPIClient::startContainer(std::string_view id) const {
    changeState(
        [&] { request("POST", containerPath(id, "/start"), std::nullopt, lifecycleTimeout); });
}

void DockerAPIClient::stopContainer(std::string_view id) const {
    changeState(
        [&] { request("POST", containerPath(id, "/stop"), std::nullopt, lifecycleTimeout); });
}

void DockerAPIClient::restartContainer(std::string_view id) const {
    changeState(
        [&] { request("POST", containerPath(id, "/restart"), std::nullopt, lifecycleTimeout); });
}

void DockerAPIClient::removeContainer(std::string_view id, bool force) const {
    request("DELETE", containerPath(id, force ? "?force=1" : "?force=0"), std::nullopt,
            lifecycleTimeout);
}

DockerContainerDetail DockerAPIClient::inspectContainer(std::string_view id) const {
    return decode<DockerContainerDetail>(request("GET", containerPath(id, "/json"), std::nullopt,
                                                 quickTimeout, DockerAnswerKind::listing));
}

std::string DockerAPIClient::containerLogs(std::string_view id, std::optional<std::int64_t> tail,
                                           const DockerLogText::Limits& limits) const {
    std::string path = containerPath(id, "/logs?stdout=1&stderr=1");
    if (tail) {
        path += "&tail=" + std::to_string(*tail);
    }
    DockerHTTPResponse response =
        request("GET", path, std::nullopt, logsTimeout, DockerAnswerKind::logs);
    return DockerLogText::bounded(decodeLogs(std::move(response.body)), limits);
}

DockerPruneResult DockerAPIClient::pruneContainers() const {
    return prune("/containers/prune");
}

} // namespace tidewell
