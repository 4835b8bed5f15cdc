#pragma once

#include "core/runtime/DockerContextOwnershipStore.h"
#include "core/runtime/DockerSocketStatus.h"

#include <optional>
#include <set>
#include <string>

namespace tidewell {

// The Docker command-line tool's context commands as the takeover uses them. Every call blocks
// and is made off the main thread; failures throw the core's errors.
class DockerContextTool {
public:
    virtual ~DockerContextTool() = default;
    // The context a client started with the application's environment would use; nothing when
    // it cannot be read.
    virtual std::optional<std::string> activeContext() = 0;
    virtual std::set<std::string> installedContexts() = 0;
    // Where the machine's default Docker socket leads and whether it answers.
    virtual DockerSocketStatus defaultSocketStatus() = 0;
    virtual void installContext(const std::string& socketPath,
                                const DockerContextOwnershipStore& store) = 0;
    // True when the product's context was deleted.
    virtual bool uninstallContext(const DockerContextOwnershipStore& store) = 0;
};

// The real `docker` tool through DockerCLI.
class DockerCLIContextTool final : public DockerContextTool {
public:
    std::optional<std::string> activeContext() override;
    std::set<std::string> installedContexts() override;
    DockerSocketStatus defaultSocketStatus() override;
    void installContext(const std::string& socketPath,
                        const DockerContextOwnershipStore& store) override;
    bool uninstallContext(const DockerContextOwnershipStore& store) override;
};

} // namespace tidewell
