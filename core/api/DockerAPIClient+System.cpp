#include "core/api/DockerAPIClient.h"
#include "core/api/DockerAPIError.h"
#include "core/support/Text.h"

namespace tidewell {

namespace {

bool isOK(const std::string& body) {
    return text::trimWhitespaceAndNewlines(text::decodeUtf8Lossy(body)) == "OK";
}

} // namespace

RuntimeHealthSnapshot DockerAPIClient::health(std::stop_token stop) const {
    if (!isOK(requestWithRetry("/_ping", stop).body)) {
        throw DockerAPIError::invalidPingBody();
    }
    RuntimeHealthSnapshot snapshot;
    snapshot.version = decode<DockerVersion>(requestWithRetry("/version", stop));
    snapshot.info = decode<DockerInfo>(requestWithRetry("/info", stop));
    snapshot.pingOK = true;
    return snapshot;
}

bool DockerAPIClient::ping() const {
    return isOK(request("GET", "/_ping", std::nullopt, quickTimeout).body);
}

} // namespace tidewell
