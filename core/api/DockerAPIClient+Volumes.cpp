#include "core/api/DockerAPIClient.h"

namespace tidewell {

namespace {

struct VolumeListPayload {
    std::vector<DockerVolumeSummary> volumes;
    static VolumeListPayload fromJson(const json::Json& value) {
        json::requireObject(value, "volume list");
        const json::Json* volumes = json::field(value, "Volumes");
        if (volumes == nullptr) {
            return {};
        }
        return {json::decodeArray(*volumes, DockerVolumeSummary::fromJson, "Volumes")};
    }
    static const DockerJsonShape& jsonShape() {
        static const DockerJsonShape shape = DockerJsonShape::object({
            {"Volumes", DockerJsonShape::list(DockerVolumeSummary::jsonShape(),
                                              decodesAs<DockerVolumeSummary>)},
        });
        return shape;
    }
};

} // namespace

// The body {"Name": name}, shared with network creation.
std::string DockerAPIClient::nameRequestBody(std::string_view name) {
    try {
        json::Json body = json::Json::object();
        body["Name"] = name;
        return body.dump();
    } catch (const json::Json::exception&) {
        // Text that is not UTF-8 cannot be written as JSON.
        throw DockerAPIError::invalidRequestBody();
    }
}

std::vector<DockerVolumeSummary> DockerAPIClient::listVolumes() const {
    return decode<VolumeListPayload>(
               request("GET", "/volumes", std::nullopt, quickTimeout, DockerAnswerKind::listing))
        .volumes;
}

DockerVolumeSummary DockerAPIClient::createVolume(std::string_view name) const {
    const std::string body = nameRequestBody(name);
    return decode<DockerVolumeSummary>(request("POST", "/volumes/create", body, quickTimeout));
}

void DockerAPIClient::removeVolume(std::string_view name, bool force) const {
    // Unlike image removal, an unforced removal sends no query at all.
    request("DELETE", "/volumes/" + pathEncoded(name) + (force ? "?force=1" : ""), std::nullopt,
            quickTimeout);
}

DockerPruneResult DockerAPIClient::pruneVolumes() const {
    return prune("/volumes/prune");
}

} // namespace tidewell
