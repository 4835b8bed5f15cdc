#include "core/api/DockerAPIClient.h"

namespace tidewell {

namespace {

struct NetworkCreateResponse {
    std::string id;
    static NetworkCreateResponse fromJson(const json::Json& value) {
        return {json::requiredString(value, "Id")};
    }
};

} // namespace

std::vector<DockerNetworkSummary> DockerAPIClient::listNetworks() const {
    return decode<std::vector<DockerNetworkSummary>>(
        request("GET", "/networks", std::nullopt, quickTimeout, DockerAnswerKind::listing));
}

std::string DockerAPIClient::createNetwork(std::string_view name) const {
    const std::string body = nameRequestBody(name);
    return decode<NetworkCreateResponse>(request("POST", "/networks/create", body, quickTimeout))
        .id;
}

void DockerAPIClient::removeNetwork(std::string_view id) const {
    request("DELETE", "/networks/" + pathEncoded(id), std::nullopt, lifecycleTimeout);
}

} // namespace tidewell
