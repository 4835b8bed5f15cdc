#pragma once

#include "core/runtime/RuntimeProcessConfiguration.h"

#include <string>
#include <vector>

namespace tidewell {

// One step of restarting or stopping the runtime, carried out by the application.
struct RuntimeControlStep {
    enum class Kind {
        stopBridge,     // end the processes that run `executablePath`
        run,            // run `executablePath` with `arguments` under the life-cycle time-out
        kickstartAgent, // kick-start the login agent `label`
        startBridge,    // start a new runtime helper as a child of the application
    };
    Kind kind = Kind::startBridge;
    std::string executablePath;
    std::vector<std::string> arguments;
    std::string label;

    static RuntimeControlStep stopBridge(std::string executablePath) {
        return {Kind::stopBridge, std::move(executablePath), {}, {}};
    }
    static RuntimeControlStep run(std::string executablePath, std::vector<std::string> arguments) {
        return {Kind::run, std::move(executablePath), std::move(arguments), {}};
    }
    static RuntimeControlStep kickstartAgent(std::string label) {
        return {Kind::kickstartAgent, {}, {}, std::move(label)};
    }
    static RuntimeControlStep startBridge() { return {}; }

    bool operator==(const RuntimeControlStep&) const = default;
    // The case with its values, for messages and test failures.
    std::string rendering() const;
};

// The order of a restart and of a stop, as data.
struct RuntimeRestartPlan {
    static constexpr const char* agentLabel = "com.tidewell.runtime";

    // Stop the bridge, stop the container system, start it, then kick-start the login agent
    // when it is registered or start a helper child otherwise.
    static std::vector<RuntimeControlStep> steps(const RuntimeProcessConfiguration& configuration,
                                                 bool agentRegistered);
    // Stopping ends only the bridge; the container system stays up.
    static std::vector<RuntimeControlStep>
    stopSteps(const RuntimeProcessConfiguration& configuration);
};

} // namespace tidewell
