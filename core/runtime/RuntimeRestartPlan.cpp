#include "core/runtime/RuntimeRestartPlan.h"

namespace tidewell {

std::string RuntimeControlStep::rendering() const {
    switch (kind) {
    case Kind::stopBridge:
        return "stopBridge(" + executablePath + ")";
    case Kind::run: {
        std::string out = "run(" + executablePath;
        for (const auto& argument : arguments) {
            out += ", " + argument;
        }
        return out + ")";
    }
    case Kind::kickstartAgent:
        return "kickstartAgent(" + label + ")";
    case Kind::startBridge:
        break;
    }
    return "startBridge";
}

std::vector<RuntimeControlStep>
RuntimeRestartPlan::steps(const RuntimeProcessConfiguration& configuration, bool agentRegistered) {
    return {
        RuntimeControlStep::stopBridge(configuration.socktainerPath),
        RuntimeControlStep::run(configuration.containerPath, {"system", "stop"}),
        RuntimeControlStep::run(configuration.containerPath,
                                configuration.containerStartArguments()),
        agentRegistered ? RuntimeControlStep::kickstartAgent(agentLabel)
                        : RuntimeControlStep::startBridge(),
    };
}

std::vector<RuntimeControlStep>
RuntimeRestartPlan::stopSteps(const RuntimeProcessConfiguration& configuration) {
    return {RuntimeControlStep::stopBridge(configuration.socktainerPath)};
}

} // namespace tidewell
