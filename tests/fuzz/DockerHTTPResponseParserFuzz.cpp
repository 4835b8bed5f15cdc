// libFuzzer target for the response parser: any bytes must give a response or a parse error,
// never a crash, a hang or a read out of bounds.
#include "core/api/DockerHTTPResponseParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    namespace Parser = tidewell::DockerHTTPResponseParser;
    try {
        const auto response = Parser::parse(bytes);
        // A body that was not chunked is exactly what followed the head.
        if (!response.headers.contains("transfer-encoding") && !bytes.ends_with(response.body)) {
            std::abort();
        }
    } catch (const tidewell::DockerHTTPParseError&) {
    }
    try {
        const auto decoded = Parser::decodeChunkedBody(bytes);
        // Chunk data is never larger than the bytes it came from.
        if (decoded.size() > bytes.size()) {
            std::abort();
        }
    } catch (const tidewell::DockerHTTPParseError&) {
    }
    return 0;
}
