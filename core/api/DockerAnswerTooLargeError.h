#pragma once

#include "core/support/Error.h"

#include <cstddef>
#include <string>

namespace tidewell {

// An answer grew past the most bytes its request accepts (DockerAnswerLimits). The bytes read
// so far were dropped; the call has no result.
class DockerAnswerTooLargeError : public Error {
public:
    explicit DockerAnswerTooLargeError(std::size_t limitBytes) : limitBytes_(limitBytes) {}

    std::size_t limitBytes() const { return limitBytes_; }

    std::optional<std::string> description() const override;
    std::string rendering() const override;

    bool operator==(const DockerAnswerTooLargeError& other) const {
        return limitBytes_ == other.limitBytes_;
    }

    // A byte count in whole binary units where it has one ("256 MiB", "64 KiB", "1000 bytes").
    static std::string formatLimit(std::size_t bytes);

private:
    std::size_t limitBytes_;
};

} // namespace tidewell
