#include "app/state/DockerContextTool.h"

#include "core/runtime/DockerCLI.h"
#include "core/runtime/DockerContext.h"

namespace tidewell {

namespace {

// The machine's default Docker socket, which the context status reports on.
const std::string machineDockerSocket = "/var/run/docker.sock";

} // namespace

std::optional<std::string> DockerCLIContextTool::activeContext() {
    return DockerCLI::activeContext();
}

std::set<std::string> DockerCLIContextTool::installedContexts() {
    return DockerCLI::installedContexts();
}

DockerSocketStatus DockerCLIContextTool::defaultSocketStatus() {
    return DockerContext::socketStatus(machineDockerSocket);
}

void DockerCLIContextTool::installContext(const std::string& socketPath,
                                          const DockerContextOwnershipStore& store) {
    DockerCLI::installContext(socketPath, store);
}

bool DockerCLIContextTool::uninstallContext(const DockerContextOwnershipStore& store) {
    return DockerCLI::uninstallContext(store);
}

} // namespace tidewell
