#pragma once

#include "core/support/Error.h"

namespace tidewell {

// Thrown at a cancellation point (a retry pause, a sleep) once the caller asked to stop.
class CancellationError : public Error {
public:
    std::string rendering() const override { return "cancelled"; }
    bool operator==(const CancellationError&) const { return true; }
};

} // namespace tidewell
