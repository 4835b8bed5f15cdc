#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace tidewell {

// One parsed answer of the engine.
struct DockerHTTPResponse {
    std::int64_t statusCode = 0;
    // Names trimmed and lower-cased, values trimmed; the last of repeated names wins.
    std::map<std::string, std::string> headers;
    // The decoded body when the answer was chunked, otherwise every byte after the headers.
    std::string body;

    bool operator==(const DockerHTTPResponse&) const = default;
};

} // namespace tidewell
