#pragma once

#include "core/api/DockerAPIError.h"

#include <gtest/gtest.h>

namespace tidewell::testing {

// The DockerAPIError that `call` throws; a test failure when it throws none.
template <typename Call> DockerAPIError apiErrorOf(Call call) {
    try {
        call();
    } catch (const DockerAPIError& error) {
        return error;
    }
    ADD_FAILURE() << "no DockerAPIError was thrown";
    return DockerAPIError::invalidPingBody();
}

} // namespace tidewell::testing
