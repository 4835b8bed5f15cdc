#include "core/api/DockerAPIClient.h"
#include "core/api/DockerImageReference.h"

namespace tidewell {

std::vector<DockerImageSummary> DockerAPIClient::listImages(std::stop_token stop) const {
    return decode<std::vector<DockerImageSummary>>(requestWithRetry("/images/json", stop));
}

std::vector<DockerPullEvent> DockerAPIClient::pullImage(std::string_view reference) const {
    // Refused before any request: an empty tag would make the engine pull every tag.
    const DockerImageReference split = DockerImageReference::forPull(reference);
    const std::string path =
        "/images/create?fromImage=" + pathEncoded(split.name) + "&tag=" + pathEncoded(split.tag);
    // The engine streams progress until it has finished, which may take any time.
    const DockerHTTPResponse response = request("POST", path, std::nullopt, std::nullopt);
    std::vector<DockerPullEvent> events = DockerPullEvent::decodeStream(response.body);
    if (auto failure = DockerPullEvent::firstError(events)) {
        throw DockerAPIError::remoteFailure(std::move(*failure));
    }
    return events;
}

void DockerAPIClient::removeImage(std::string_view reference, bool force) const {
    request("DELETE", "/images/" + pathEncoded(reference) + (force ? "?force=1" : "?force=0"),
            std::nullopt, quickTimeout);
}

DockerImageDetail DockerAPIClient::inspectImage(std::string_view reference) const {
    return decode<DockerImageDetail>(request("GET", "/images/" + pathEncoded(reference) + "/json",
                                             std::nullopt, quickTimeout,
                                             DockerAnswerKind::listing));
}

DockerPruneResult DockerAPIClient::pruneImages() const {
    return prune("/images/prune");
}

} // namespace tidewell
