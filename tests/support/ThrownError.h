#pragma once

#include <gtest/gtest.h>

namespace tidewell::testing {

// The `Error` that `call` throws; a test failure, and `none`, when it throws nothing.
template <typename Error, typename Call> Error thrownError(Call call, Error none) {
    try {
        call();
    } catch (const Error& error) {
        return error;
    }
    ADD_FAILURE() << "the call threw nothing";
    return none;
}

} // namespace tidewell::testing
