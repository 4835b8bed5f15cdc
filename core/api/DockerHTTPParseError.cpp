#include "core/api/DockerHTTPParseError.h"

namespace tidewell {

std::string DockerHTTPParseError::rendering() const {
    switch (kind_) {
    case Kind::missingHeaderTerminator:
        return "missingHeaderTerminator";
    case Kind::invalidHeaderEncoding:
        return "invalidHeaderEncoding";
    case Kind::invalidStatusLine:
        return "invalidStatusLine";
    case Kind::invalidStatusCode:
        return "invalidStatusCode";
    case Kind::invalidHeader:
        return "invalidHeader";
    case Kind::invalidChunkedBody:
        return "invalidChunkedBody";
    }
    return "unknown";
}

} // namespace tidewell
