#pragma once

#include "core/runtime/DockerCLI.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// Plans one `docker compose` command line (pure apart from the executable test): which `docker`
// to run, its arguments, and its environment pointed at the product's socket.
class ComposeCommand {
public:
    using Environment = std::map<std::string, std::string>;
    using ExecutableTest = std::function<bool(const std::string&)>;

    // Where `docker` is looked for, in order; the user's search path is never consulted. One
    // list for every caller that starts the tool.
    static const std::vector<std::string>& searchPaths() { return DockerCLI::searchPaths; }

    struct Plan {
        std::optional<std::string> executablePath; // nothing when no search path qualifies
        std::vector<std::string> arguments;        // everything after the executable
        Environment environment;                   // the child's complete environment
        bool operator==(const Plan&) const = default;
    };

    // `environment` with DOCKER_HOST replaced by "unix://" + `socketPath`; the first search path
    // for which `executableExists` holds; "compose" followed by `arguments` ("compose --help"
    // for none).
    static Plan plan(const std::string& socketPath, const std::vector<std::string>& arguments,
                     Environment environment,
                     const ExecutableTest& executableExists = DockerCLI::isExecutableFile);
};

} // namespace tidewell
