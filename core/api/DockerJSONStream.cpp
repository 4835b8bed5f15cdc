#include "core/api/DockerJSONStream.h"

#include <cstddef>
#include <optional>

namespace tidewell::DockerJSONStream {

std::vector<std::string> objects(std::string_view bytes) {
    std::vector<std::string> result;
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    std::size_t start = 0; // where the object at depth 1 began
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (byte == '\\') {
                escaped = true;
            } else if (byte == '"') {
                inString = false;
            }
            continue;
        }
        if (byte == '"') {
            // Also between objects: a stray quote opens a string that only the next unescaped
            // quote closes.
            inString = true;
        } else if (byte == '{') {
            if (depth == 0) {
                start = i;
            }
            ++depth;
        } else if (byte == '}' && depth > 0) {
            --depth;
            if (depth == 0) {
                result.emplace_back(bytes.substr(start, i - start + 1));
            }
        }
    }
    return result;
}

} // namespace tidewell::DockerJSONStream
