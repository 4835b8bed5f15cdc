#pragma once

#include "app/state/CommandRunner.h"

#include <memory>
#include <string>

namespace tidewell {

// The two blocking host calls of runtime supervision. Both are called off the main thread.
class RuntimeShell {
public:
    virtual ~RuntimeShell() = default;
    // Asks every process of the current user and home folder that runs `executablePath` to end
    // (SIGTERM), and waits for none of them.
    virtual void terminate(const std::string& executablePath) = 0;
    // The host's IPv4 routing table as the route check reads it; empty text when unreadable.
    virtual std::string routingTable() = 0;
};

// The host itself: `ps` through the given runner, signals, and the kernel's routing table.
class SystemRuntimeShell final : public RuntimeShell {
public:
    explicit SystemRuntimeShell(
        std::shared_ptr<CommandRunner> commands = std::make_shared<SystemCommandRunner>())
        : commands_(std::move(commands)) {}
    void terminate(const std::string& executablePath) override;
    std::string routingTable() override;

private:
    std::shared_ptr<CommandRunner> commands_;
};

} // namespace tidewell
