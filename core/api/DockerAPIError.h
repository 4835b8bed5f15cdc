#pragma once

#include "core/support/Error.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tidewell {

// The API client's own error; every case describes itself in a sentence the screens show.
// Transport (UnixSocketError) and parse (DockerHTTPParseError) errors are not wrapped in it.
class DockerAPIError : public Error {
public:
    enum class Kind {
        httpStatus,
        remoteFailure,
        invalidResponseBody,
        invalidRequestBody,
        invalidPingBody,
    };

    // A status outside 200...299, with the engine's message when it gave a usable one.
    static DockerAPIError httpStatus(std::int64_t statusCode, std::optional<std::string> message) {
        DockerAPIError error(Kind::httpStatus);
        error.statusCode_ = statusCode;
        error.message_ = std::move(message);
        return error;
    }
    static DockerAPIError remoteFailure(std::string text) {
        DockerAPIError error(Kind::remoteFailure);
        error.message_ = std::move(text);
        return error;
    }
    static DockerAPIError invalidResponseBody() {
        return DockerAPIError(Kind::invalidResponseBody);
    }
    static DockerAPIError invalidRequestBody() { return DockerAPIError(Kind::invalidRequestBody); }
    static DockerAPIError invalidPingBody() { return DockerAPIError(Kind::invalidPingBody); }

    Kind kind() const { return kind_; }
    // httpStatus only.
    std::int64_t statusCode() const { return statusCode_; }
    // httpStatus: the engine's message, if any; remoteFailure: its text. (message(), from Error,
    // is the sentence shown for the whole error.)
    const std::optional<std::string>& payloadText() const { return message_; }

    std::optional<std::string> description() const override;
    std::string rendering() const override;

    bool operator==(const DockerAPIError& other) const {
        return kind_ == other.kind_ && statusCode_ == other.statusCode_ &&
               message_ == other.message_;
    }

private:
    explicit DockerAPIError(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::int64_t statusCode_ = 0;
    std::optional<std::string> message_;
};

} // namespace tidewell
