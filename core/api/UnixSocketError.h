#pragma once

#include "core/support/Error.h"

#include <cstdint>
#include <string>

namespace tidewell {

// A failure of one socket exchange. It carries no sentence of its own: callers that show it map
// each case to their own text; otherwise it reads as its case name (with the error number).
class UnixSocketError : public Error {
public:
    enum class Kind { systemCallFailed, pathTooLong, timedOut };

    static UnixSocketError systemCallFailed(std::int32_t errorNumber) {
        return UnixSocketError(Kind::systemCallFailed, errorNumber);
    }
    static UnixSocketError pathTooLong() { return UnixSocketError(Kind::pathTooLong, 0); }
    static UnixSocketError timedOut() { return UnixSocketError(Kind::timedOut, 0); }

    Kind kind() const { return kind_; }
    // The platform's errno value; 0 unless the kind is systemCallFailed.
    std::int32_t errorNumber() const { return errorNumber_; }

    std::string rendering() const override;

    bool operator==(const UnixSocketError& other) const {
        return kind_ == other.kind_ && errorNumber_ == other.errorNumber_;
    }

private:
    UnixSocketError(Kind kind, std::int32_t errorNumber) : kind_(kind), errorNumber_(errorNumber) {}

    Kind kind_;
    std::int32_t errorNumber_;
};

} // namespace tidewell
