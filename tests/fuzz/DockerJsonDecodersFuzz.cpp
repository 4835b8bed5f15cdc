// libFuzzer target for the streaming readers of the hot answers: the first byte picks the reader
// (container list, image list, progress stream of a pull), the rest is the body. Whatever the
// streaming reader accepts, the tree reader must accept with the same records; and the decoding
// callers use must judge every input exactly as the tree reader does.
#include "core/api/DockerAPIError.h"
#include "core/api/DockerContainerSummary.h"
#include "core/api/DockerImageSummary.h"
#include "core/api/DockerJSONStream.h"
#include "core/api/DockerJson.h"
#include "core/api/DockerJsonStreamReaders.h"
#include "core/api/DockerPullEvent.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace tidewell;

template <typename T> std::optional<T> tree(std::string_view body) {
    try {
        return decodeDockerJsonTree<T>(body);
    } catch (const DockerAPIError&) {
        return std::nullopt;
    }
}

template <typename T> void checkList(std::string_view body) {
    const std::optional<T> byTree = tree<T>(body);
    // A copy of exactly the body's size, so that the sanitizers see any read past its end.
    const std::string buffer(body);
    const std::optional<T> streamed = DockerJsonStreamReader<T>::read(buffer);
    if (streamed && streamed != byTree) {
        std::abort();
    }
    std::optional<T> decoded;
    try {
        decoded = decodeDockerJson<T>(body);
    } catch (const DockerAPIError&) {
    }
    if (decoded != byTree) {
        std::abort();
    }
}

void checkPull(std::string_view body) {
    for (const std::string& piece : DockerJSONStream::objects(body)) {
        const auto byTree = treePullEvent(piece);
        const auto streamed = streamedPullEvent(piece);
        if (streamed && streamed != byTree) {
            std::abort();
        }
        if (DockerPullEvent::fromStreamObject(piece) != byTree) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        checkList<std::vector<DockerContainerSummary>>(body);
        break;
    case 1:
        checkList<std::vector<DockerImageSummary>>(body);
        break;
    default:
        checkPull(body);
        break;
    }
    return 0;
}
