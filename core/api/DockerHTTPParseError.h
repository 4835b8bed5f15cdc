#pragma once

#include "core/support/Error.h"

#include <string>

namespace tidewell {

// Why an answer could not be parsed. It reads as its case name.
class DockerHTTPParseError : public Error {
public:
    enum class Kind {
        missingHeaderTerminator,
        invalidHeaderEncoding,
        invalidStatusLine,
        invalidStatusCode,
        invalidHeader,
        invalidChunkedBody,
    };

    explicit DockerHTTPParseError(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    std::string rendering() const override;

    bool operator==(const DockerHTTPParseError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

} // namespace tidewell
