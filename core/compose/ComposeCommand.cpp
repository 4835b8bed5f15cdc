#include "core/compose/ComposeCommand.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {

const std::vector<std::string>& ComposeCommand::searchPaths() {
    static const std::vector<std::string> paths = {"/usr/local/bin/docker",
                                                   "/opt/homebrew/bin/docker", "/usr/bin/docker"};
    return paths;
}

bool ComposeCommand::isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

ComposeCommand::Plan ComposeCommand::plan(const std::string& socketPath,
                                          const std::vector<std::string>& arguments,
                                          Environment environment,
                                          const ExecutableTest& executableExists) {
    Plan plan;
    environment["DOCKER_HOST"] = "unix://" + socketPath;
    plan.environment = std::move(environment);
    for (const std::string& candidate : searchPaths()) {
        if (executableExists(candidate)) {
            plan.executablePath = candidate;
            break;
        }
    }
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
