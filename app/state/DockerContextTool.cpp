#include "app/state/DockerContextTool.h"

#include "core/runtime/DockerCLI.h"
#include "core/runtime/DockerContext.h"

namespace tidewell {

namespace {

// The machine's default Docker socket, which the context status reports on.
const std::string machineDockerSocket = "/var/run/docker.sock";

} // namespace

DockerCLIContextTool::DockerCLIContextTool(std::vector<std::string> searchPaths)
    : searchPaths_(std::move(searchPaths)) {}

std::vector<std::string> DockerCLIContextTool::defaultSearchPaths() {
    return DockerCLI::searchPaths;
}

std::optional<std::string> DockerCLIContextTool::activeContext() {
    const auto before = DockerConfigurationStamp::read(searchPaths_);
    {
        std::lock_guard lock(mutex_);
        if (lastAnswer_ && lastAnswer_->stamp == before) {
            return lastAnswer_->activeContext;
        }
    }
    auto active = DockerCLI::activeContext(searchPaths_);
    // An answer is kept only when nothing changed while the tool ran.
    const bool keep = before.isSettled() && DockerConfigurationStamp::read(searchPaths_) == before;
    std::lock_guard lock(mutex_);
    if (keep) {
        lastAnswer_ = Answer{before, active};
    } else {
        lastAnswer_.reset();
    }
    return active;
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
