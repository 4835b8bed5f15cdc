#include "core/api/UnixSocketError.h"

namespace tidewell {

std::string UnixSocketError::rendering() const {
    switch (kind_) {
    case Kind::systemCallFailed:
        return "systemCallFailed(" + std::to_string(errorNumber_) + ")";
    case Kind::pathTooLong:
        return "pathTooLong";
    case Kind::timedOut:
        return "timedOut";
    }
    return "unknown";
}

} // namespace tidewell
