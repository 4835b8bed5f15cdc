#pragma once

#include "core/api/DockerJsonShape.h"
#include "core/support/StrictJson.h"

#include <optional>
#include <string>

namespace tidewell {

// The inspected details of one image that the images screen shows.
struct DockerImageDetail {
    std::optional<std::string> architecture;
    std::optional<std::string> operatingSystem;

    // Reads an image inspection answer: "Architecture" and "Os", both optional. Throws
    // json::JsonDecodeError when the answer is not an object or either value is not text.
    static DockerImageDetail fromJson(const json::Json& answer);
    // The members `fromJson` reads: an inspection's layers, history and configuration are not
    // built.
    static const DockerJsonShape& jsonShape();

    bool operator==(const DockerImageDetail&) const = default;
};

} // namespace tidewell
