#pragma once

#include "core/support/StrictJson.h"

#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// One address pool of a network.
struct DockerIPAMConfig {
    std::optional<std::string> subnet;
    std::optional<std::string> gateway;

    static DockerIPAMConfig fromJson(const json::Json& object);
    json::Json toJson() const;

    bool operator==(const DockerIPAMConfig&) const = default;
};

// A network's address management.
struct DockerIPAM {
    std::optional<std::vector<DockerIPAMConfig>> config;

    static DockerIPAM fromJson(const json::Json& object);
    json::Json toJson() const;

    bool operator==(const DockerIPAM&) const = default;
};

// One network as the engine lists it.
struct DockerNetworkSummary {
    std::string id;
    std::string name;
    std::optional<std::string> driver;
    std::optional<std::string> scope;
    // Some engines put the subnet and gateway on the network itself rather than in its pools.
    std::optional<std::string> declaredSubnet;
    std::optional<std::string> declaredGateway;
    std::optional<DockerIPAM> ipam;
    // The ids of the containers attached, the keys of "Containers". Some engines fill it in their
    // listing, and there a container may know the network under another name (the default
    // network "bridge" is "podman" in a container's settings); others leave it empty.
    std::optional<std::vector<std::string>> containerIDs;

    // The declared value when there is one, else the first address pool's (later pools are
    // never consulted, even when the first lacks the value).
    std::optional<std::string> subnet() const;
    std::optional<std::string> gateway() const;

    // Throws json::JsonDecodeError when "Id" or "Name" is missing or a listed key has the wrong
    // type.
    static DockerNetworkSummary fromJson(const json::Json& object);
    json::Json toJson() const;

    bool operator==(const DockerNetworkSummary&) const = default;
};

} // namespace tidewell
