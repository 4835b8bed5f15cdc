#pragma once

#include <string>
#include <string_view>

// The engine multiplexes a container's standard output and standard error into frames: an
// 8-byte header (stream type, three reserved bytes, payload size as a big-endian 32-bit number)
// followed by the payload. Decoding keeps the payloads in arrival order and drops the headers;
// whenever the bytes do not have exactly that shape (a container with a terminal, an engine that
// sends plain text, a cut-off frame, stray bytes after the last frame) the whole data is taken as
// plain text instead. Ill-formed UTF-8 is replaced with U+FFFD either way, so decoding never
// fails.
namespace tidewell {

std::string decodeLogs(std::string_view bytes);

// The same, reusing the buffer: a log body can be large, and this keeps the frames' payloads
// in place rather than copying them.
std::string decodeLogs(std::string&& bytes);

} // namespace tidewell
