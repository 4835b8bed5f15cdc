#pragma once

#include "core/api/DockerAPIError.h"
#include "support/ThrownError.h"

namespace tidewell::testing {

// The DockerAPIError that `call` throws; a test failure when it throws none.
template <typename Call> DockerAPIError apiErrorOf(Call call) {
    return thrownError(call, DockerAPIError::invalidPingBody());
}

} // namespace tidewell::testing
