#pragma once

#include <string>

namespace tidewell {

// The registration states of the per-user runtime agent.
enum class LoginAgentStatus {
    notRegistered,
    enabled,
    requiresApproval,
    // The agent's program is not where this build would place it.
    notFound,
};

// The per-user agent that starts the runtime helper when the user logs in.
class LoginAgent {
public:
    virtual ~LoginAgent() = default;
    virtual LoginAgentStatus status() const = 0;
    // Register and remove the agent; both throw an Error when the change could not be made.
    // Removing an agent that is not registered succeeds.
    virtual void registerAgent() = 0;
    virtual void unregisterAgent() = 0;
    // Starts the agent's program now, without waiting for it; throws when it could not start.
    virtual void kickstart() = 0;
};

} // namespace tidewell
