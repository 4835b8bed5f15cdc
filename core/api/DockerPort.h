#pragma once

#include "core/support/StrictJson.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tidewell {

// One published (or exposed) port of a listed container.
struct DockerPort {
    std::optional<std::string> ip;           // "IP"
    std::optional<std::int64_t> privatePort; // "PrivatePort"
    std::optional<std::int64_t> publicPort;  // "PublicPort"
    std::optional<std::string> type;         // "Type"

    // For example "0.0.0.0:8080->80/tcp", "80/tcp", or "8080->?" without a container port.
    std::string summary() const;

    static DockerPort fromJson(const json::Json& value);
    bool operator==(const DockerPort&) const = default;
};

} // namespace tidewell
