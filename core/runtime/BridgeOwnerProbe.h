#pragma once

#include "core/runtime/ProcessRunner.h"

#include <string>

namespace tidewell {

// Runs lsof on the socket and ps over all processes (10 seconds each, status ignored, a failure
// or time-out counting as empty output) and answers whether the socket's holder is one of the
// processes running `bridgePath`.
bool ourBridgeHoldsSocket(const std::string& bridgePath, const std::string& socketPath);

// The same, running both tools through `run`.
bool ourBridgeHoldsSocket(const std::string& bridgePath, const std::string& socketPath,
                          const ProcessRunner::Function& run);

} // namespace tidewell
