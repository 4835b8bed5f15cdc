#pragma once

#include "core/runtime/DockerConfigurationStamp.h"
#include "core/runtime/DockerContextOwnershipStore.h"
#include "core/runtime/DockerSocketStatus.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

// The real `docker` tool through DockerCLI. The active context is asked of the tool again only
// when its configuration changed since the last answer (the monitor asks every few seconds, and
// each run of the tool costs a child process); otherwise the last answer stands.
class DockerCLIContextTool final : public DockerContextTool {
public:
    // `searchPaths`: where the tool is looked for when the active context is read.
    explicit DockerCLIContextTool(std::vector<std::string> searchPaths = defaultSearchPaths());

    std::optional<std::string> activeContext() override;
    std::set<std::string> installedContexts() override;
    DockerSocketStatus defaultSocketStatus() override;
    void installContext(const std::string& socketPath,
                        const DockerContextOwnershipStore& store) override;
    bool uninstallContext(const DockerContextOwnershipStore& store) override;

private:
    static std::vector<std::string> defaultSearchPaths();

    struct Answer {
        DockerConfigurationStamp stamp;
        std::optional<std::string> activeContext;
    };

    std::vector<std::string> searchPaths_;
    std::mutex mutex_;
    std::optional<Answer> lastAnswer_;
};

} // namespace tidewell
