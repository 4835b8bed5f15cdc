#pragma once

#include "core/api/DockerJsonShape.h"
#include "core/api/DockerPort.h"
#include "core/support/StrictJson.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// One container as inspected, flattened from the engine's nested answer.
struct DockerContainerDetail {
    std::string id;
    // The name with "/" trimmed from both ends.
    std::string name;
    std::optional<std::string> image;
    // Times as the engine sends them; never parsed.
    std::optional<std::string> created;
    std::optional<std::string> status;
    bool isRunning = false;
    std::optional<std::int64_t> exitCode;
    std::optional<std::string> startedAt;
    std::optional<std::string> finishedAt;
    // Entry point and command joined with single spaces, without quoting.
    std::optional<std::string> command;
    std::map<std::string, std::string> labels;
    // Absent when the engine reports no limit, 0 or less.
    std::optional<std::int64_t> memoryLimitBytes;
    // Every port of "NetworkSettings"."Ports", ordered by container port: one per host binding,
    // and one without a host side for a port that is only exposed. A listing names a published
    // range by its first port alone (podman's does); the inspection has each port of it. An
    // empty host address counts as none, as in a listing. Absent when there is no such map.
    std::optional<std::vector<DockerPort>> ports;

    // The Compose project and service labels; an empty label value is kept as empty text.
    std::optional<std::string> composeProject() const;
    std::optional<std::string> composeService() const;

    // Reads a container inspection answer. Throws json::JsonDecodeError when "Id" is missing or
    // a listed key has the wrong type.
    static DockerContainerDetail fromJson(const json::Json& answer);
    // The members `fromJson` reads, nested ones included.
    static const DockerJsonShape& jsonShape();

    bool operator==(const DockerContainerDetail&) const = default;
};

// The ports to show for a container: the inspected ones, then those of its listing that the
// inspection lacks, in the listing's order; the listing's alone without an inspection.
std::vector<DockerPort> allPorts(const std::optional<std::vector<DockerPort>>& inspected,
                                 const std::optional<std::vector<DockerPort>>& listed);

} // namespace tidewell
