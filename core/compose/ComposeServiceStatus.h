#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tidewell {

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

} // namespace tidewell
