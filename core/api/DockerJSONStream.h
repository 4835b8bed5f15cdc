#pragma once

#include <string>
#include <string_view>
#include <vector>

// Cuts an engine progress stream into its top-level JSON objects, whether the engine wrote them
// one per line or as a JSON array. Nothing is parsed here: each piece is the bytes from an
// opening brace through its matching closing brace, with braces inside strings (escaped quotes
// included) not counted. An object still open at the end is dropped.
namespace tidewell::DockerJSONStream {

std::vector<std::string> objects(std::string_view bytes);

} // namespace tidewell::DockerJSONStream
