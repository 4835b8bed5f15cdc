#pragma once

#include "core/api/DockerJsonShape.h"
#include "core/support/StrictJson.h"

#include <optional>
#include <string>

namespace tidewell {

// One volume as the engine lists it. Texts are kept exactly as sent; the creation date is not
// parsed.
struct DockerVolumeSummary {
    std::string name;
    std::optional<std::string> driver;
    std::optional<std::string> mountpoint;
    std::optional<std::string> createdAt;

    // A volume is known by its name.
    const std::string& id() const { return name; }

    // Throws json::JsonDecodeError when "Name" is missing or any listed key has the wrong type.
    static DockerVolumeSummary fromJson(const json::Json& object);
    // The members `fromJson` reads.
    static const DockerJsonShape& jsonShape();
    json::Json toJson() const;

    bool operator==(const DockerVolumeSummary&) const = default;
};

} // namespace tidewell
