#pragma once

#include "core/api/DockerPort.h"
#include "core/support/StrictJson.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// Whatever stands under a network's name in a container listing; accepted and ignored.
struct DockerNetworkEndpoint {
    static DockerNetworkEndpoint fromJson(const json::Json&) { return {}; }
    bool operator==(const DockerNetworkEndpoint&) const = default;
};

// A listed container's "NetworkSettings".
struct DockerNetworkSettings {
    std::optional<std::map<std::string, DockerNetworkEndpoint>> networks; // "Networks"

    static DockerNetworkSettings fromJson(const json::Json& value);
    bool operator==(const DockerNetworkSettings&) const = default;
};

// One element of "/containers/json". Its identity in lists and selections is `id`.
struct DockerContainerSummary {
    static constexpr const char* composeProjectLabel = "com.docker.compose.project";
    static constexpr const char* composeServiceLabel = "com.docker.compose.service";

    std::string id;                                           // "Id", required
    std::optional<std::vector<std::string>> names;            // "Names", each with a leading "/"
    std::optional<std::string> image;                         // "Image"
    std::optional<std::string> imageID;                       // "ImageID"
    std::optional<std::string> command;                       // "Command"
    std::optional<std::int64_t> created;                      // "Created", seconds since 1970
    std::optional<std::string> state;                         // "State", for example "running"
    std::optional<std::string> status;                        // "Status", human-readable
    std::optional<std::map<std::string, std::string>> labels; // "Labels"
    std::optional<std::vector<DockerPort>> ports;             // "Ports"
    std::optional<DockerNetworkSettings> networkSettings;     // "NetworkSettings"

    // The label's value read in place, or null when the container has no such label.
    const std::string* label(const char* key) const;
    // The first name without its slashes, or the id when there is no name.
    std::string name() const;
    bool isRunning() const;
    // The Compose labels; an empty label value stays an empty text.
    std::optional<std::string> composeProject() const;
    std::optional<std::string> composeService() const;
    // Every port's summary joined with ", "; nothing when there are no ports.
    std::optional<std::string> portSummary() const;
    // The attached networks' names, sorted.
    std::vector<std::string> networkNames() const;
    // True when some port is published on a host port other than 0.
    bool publishesPorts() const;

    static DockerContainerSummary fromJson(const json::Json& value);
    bool operator==(const DockerContainerSummary&) const = default;
};

} // namespace tidewell
