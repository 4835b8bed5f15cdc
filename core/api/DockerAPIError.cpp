#include "core/api/DockerAPIError.h"

namespace tidewell {

std::optional<std::string> DockerAPIError::description() const {
    switch (kind_) {
    case Kind::httpStatus:
        if (message_ && !message_->empty()) {
            return *message_;
        }
        return "Docker API returned status " + std::to_string(statusCode_) + ".";
    case Kind::remoteFailure:
        return message_.value_or("");
    case Kind::invalidResponseBody:
        return "The Docker API sent a response that could not be read.";
    case Kind::invalidRequestBody:
        return "The request could not be encoded.";
    case Kind::invalidPingBody:
        return "The Docker API answered a ping with something unexpected.";
    }
    return std::nullopt;
}

std::string DockerAPIError::rendering() const {
    switch (kind_) {
    case Kind::httpStatus:
        return "httpStatus(" + std::to_string(statusCode_) + ", " +
               (message_ ? "\"" + *message_ + "\"" : std::string("nil")) + ")";
    case Kind::remoteFailure:
        return "remoteFailure(\"" + message_.value_or("") + "\")";
    case Kind::invalidResponseBody:
        return "invalidResponseBody";
    case Kind::invalidRequestBody:
        return "invalidRequestBody";
    case Kind::invalidPingBody:
        return "invalidPingBody";
    }
    return "unknown";
}

} // namespace tidewell
