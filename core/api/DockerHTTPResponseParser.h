#pragma once

#include "core/api/DockerHTTPParseError.h"
#include "core/api/DockerHTTPResponse.h"

#include <string>
#include <string_view>

// Splits the whole answer of one closed-after-answer exchange into status, headers and body.
// Deliberately small: no Content-Length, no persistent connections, no trailers, no folding.
namespace tidewell::DockerHTTPResponseParser {

// Throws DockerHTTPParseError; the first failing check decides which case.
DockerHTTPResponse parse(std::string_view data);

// The same, taking over the answer's buffer: the body is cut out of it (de-chunked) in place and
// handed over without a copy.
DockerHTTPResponse parseInPlace(std::string&& data);

// The joined data of a chunked body; throws DockerHTTPParseError(invalidChunkedBody). Exposed
// for tests and the benchmark; callers use parse().
std::string decodeChunkedBody(std::string_view body);

} // namespace tidewell::DockerHTTPResponseParser
