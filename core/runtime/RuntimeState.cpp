#include "core/runtime/RuntimeState.h"

namespace tidewell {

const std::string RuntimeState::genericFailure = "Docker socket is not responding.";

RuntimeState RuntimeState::degraded(std::vector<UnroutableNetwork> networks) {
    RuntimeState state(Kind::degraded);
    state.networks_ = std::move(networks);
    return state;
}

RuntimeState RuntimeState::detached(std::string appRoot) {
    RuntimeState state(Kind::detached);
    state.text_ = std::move(appRoot);
    return state;
}

RuntimeState RuntimeState::foreignBridge(std::string socketPath) {
    RuntimeState state(Kind::foreignBridge);
    state.text_ = std::move(socketPath);
    return state;
}

RuntimeState RuntimeState::offline(std::string reason) {
    RuntimeState state(Kind::offline);
    state.text_ = std::move(reason);
    return state;
}

RuntimeState RuntimeState::resolve(bool socketResponds, bool helperRunning, bool isStarting,
                                   const std::optional<std::string>& failure,
                                   const std::vector<UnroutableNetwork>& unroutableNetworks,
                                   const std::optional<std::string>& missingAppRoot,
                                   const std::optional<std::string>& foreignBridgePath) {
    if (socketResponds && foreignBridgePath) {
        return foreignBridge(*foreignBridgePath);
    }
    if (missingAppRoot) {
        return detached(*missingAppRoot);
    }
    if (socketResponds) {
        return unroutableNetworks.empty() ? running() : degraded(unroutableNetworks);
    }
    if (isStarting || helperRunning) {
        return starting();
    }
    return offline(failure.value_or(genericFailure));
}

std::string RuntimeState::title() const {
    switch (kind_) {
    case Kind::degraded:
        return "Runtime degraded";
    case Kind::detached:
        return "Runtime storage is missing";
    case Kind::foreignBridge:
        return "Another Docker bridge is in use";
    case Kind::offline:
        return "Runtime unavailable";
    case Kind::unknown:
        return "Runtime status unknown";
    case Kind::starting:
        return "Starting runtime\u2026";
    case Kind::running:
        return "Runtime ready";
    }
    return "";
}

std::optional<std::string> RuntimeState::detail() const {
    switch (kind_) {
    case Kind::degraded: {
        std::string labels;
        for (const auto& network : networks_) {
            if (!labels.empty()) {
                labels += ", ";
            }
            labels += network.label();
        }
        return "No route to " + labels + ". " +
               "Published ports still accept connections and then hang; "
               "restarting the containers will not fix it \u2014 restart the runtime.";
    }
    case Kind::detached:
        return "The runtime is storing into " + text_ + ", which no longer exists. " +
               "Images, volumes and containers kept there cannot be found. "
               "Restart the runtime to move it back to the default location.";
    case Kind::foreignBridge:
        return "Another Docker bridge holds " + text_ + ", so starting and stopping " +
               "containers can hang. Stop it, then start the runtime again.";
    case Kind::offline:
        return text_;
    case Kind::starting:
        return "Waiting for the Docker socket to accept connections.";
    case Kind::unknown:
    case Kind::running:
        return std::nullopt;
    }
    return std::nullopt;
}

std::string RuntimeState::symbol() const {
    switch (kind_) {
    case Kind::degraded:
    case Kind::foreignBridge:
    case Kind::offline:
        return "exclamationmark.triangle.fill";
    case Kind::detached:
        return "externaldrive.badge.questionmark";
    case Kind::unknown:
        return "questionmark.circle";
    case Kind::starting:
        return "arrow.triangle.2.circlepath";
    case Kind::running:
        return "checkmark.circle.fill";
    }
    return "";
}

bool RuntimeState::isHealthy() const {
    return kind_ == Kind::running || kind_ == Kind::degraded || kind_ == Kind::detached ||
           kind_ == Kind::foreignBridge;
}

bool RuntimeState::allowsMutations() const {
    return kind_ == Kind::running || kind_ == Kind::degraded || kind_ == Kind::detached;
}

bool RuntimeState::isDegraded() const {
    return kind_ == Kind::degraded || kind_ == Kind::detached || kind_ == Kind::foreignBridge;
}

std::string RuntimeState::rendering() const {
    switch (kind_) {
    case Kind::degraded: {
        std::string labels;
        for (const auto& network : networks_) {
            labels += (labels.empty() ? "" : ", ") + network.label();
        }
        return "degraded(networks: [" + labels + "])";
    }
    case Kind::detached:
        return "detached(appRoot: " + text_ + ")";
    case Kind::foreignBridge:
        return "foreignBridge(socketPath: " + text_ + ")";
    case Kind::offline:
        return "offline(" + text_ + ")";
    case Kind::unknown:
        return "unknown";
    case Kind::starting:
        return "starting";
    case Kind::running:
        return "running";
    }
    return "";
}

} // namespace tidewell
