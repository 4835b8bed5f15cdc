#include "core/compose/ComposeCommand.h"

namespace tidewell {

ComposeCommand::Plan ComposeCommand::plan(const std::string& socketPath,
                                          const std::vector<std::string>& arguments,
                                          Environment environment,
                                          const ExecutableTest& executableExists) {
    Plan plan;
    environment["DOCKER_HOST"] = "unix://" + socketPath;
    plan.environment = std::move(environment);
    plan.executablePath = DockerCLI::executablePath(executableExists, searchPaths());
    plan.arguments.reserve(arguments.size() + 1);
    plan.arguments.push_back("compose");
    if (arguments.empty()) {
        plan.arguments.push_back("--help");
    } else {
        plan.arguments.insert(plan.arguments.end(), arguments.begin(), arguments.end());
    }
    return plan;
}

} // namespace tidewell
