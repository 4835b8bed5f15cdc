#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

struct ComposeProjectModel;

// One service of a stack as `docker compose ps` reports it.
struct ComposeServiceStatus {
    std::string name;                        // the service (the container name without one)
    std::string state;                       // "running", "exited"...; empty when absent
    std::optional<std::string> health;       // "healthy"...; nothing when absent or empty
    std::vector<std::string> publishedPorts; // "0.0.0.0:8080->80/tcp"
    bool isRunning = false;                  // state is exactly "running"

    const std::string& id() const { return name; }
    bool operator==(const ComposeServiceStatus&) const = default;
};

// How much of a stack runs: the screens show it as "running/total".
struct ComposeServiceCount {
    std::size_t running = 0;
    std::size_t total = 0;

    // Counts what `ps` listed (one entry a container) and, when the stack's configuration is
    // known, one more not-running entry for each of its services that has no container: Compose
    // lists only the containers it made, so a service whose container could not be created would
    // otherwise vanish from the total and a stack with one of three services up would read as
    // complete.
    static ComposeServiceCount of(const std::vector<ComposeServiceStatus>& statuses,
                                  const ComposeProjectModel* configuration);

    bool operator==(const ComposeServiceCount&) const = default;
};

} // namespace tidewell
