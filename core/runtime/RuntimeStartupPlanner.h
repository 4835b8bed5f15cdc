#pragma once

namespace tidewell {

enum class RuntimeStartupDecision {
    bridgeAlreadyRunning,
    foreignBridge,
    removeStaleSocket,
    startBridge
};

// The runtime helper's start-up decision as one table (the helper applies the same rules inline).
namespace RuntimeStartupPlanner {

constexpr RuntimeStartupDecision decide(bool socketFileExists, bool bridgeResponds,
                                        bool bridgeIsOurs) {
    if (bridgeResponds) {
        return bridgeIsOurs ? RuntimeStartupDecision::bridgeAlreadyRunning
                            : RuntimeStartupDecision::foreignBridge;
    }
    return socketFileExists ? RuntimeStartupDecision::removeStaleSocket
                            : RuntimeStartupDecision::startBridge;
}

} // namespace RuntimeStartupPlanner

} // namespace tidewell
