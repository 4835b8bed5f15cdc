// The monitor loop, the probe, the full refresh and the diagnostics they feed on.
#include "app/state/RuntimeViewModel.h"
#include "core/api/CancellationError.h"
#include "core/compose/ComposeProjectDiscovery.h"
#include "core/runtime/BridgeFolder.h"
#include "core/runtime/BridgeOwnership.h"
#include "core/runtime/NetworkRouteHealth.h"
#include "core/runtime/ProcessTable.h"
#include "core/runtime/RuntimeLaunchPlan.h"
#include "core/runtime/RuntimeStatusParser.h"
#include "core/runtime/RuntimeTools.h"

#include <QPointer>
#include <filesystem>

namespace tidewell {

namespace {

// A diagnostic command's output; a command that fails or outlives its limit says nothing.
std::string diagnosticOutput(CommandRunner& commands, const std::string& executablePath,
                             const std::vector<std::string>& arguments) {
    try {
        return commands
            .run(executablePath, arguments, ProcessRunner::OutputMode::capture(false), std::nullopt,
                 ProcessRunner::diagnosticTimeout, ProcessRunner::standardGracePeriod)
            .output;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

// ---- Monitor loop ----

void RuntimeViewModel::startMonitoring(std::chrono::milliseconds interval) {
    if (monitorTask_) {
        return;
    }
    std::stop_source stop;
    setMonitorTask(stop);
    monitorLoop(interval, stop.get_token());
}

void RuntimeViewModel::stopMonitoring() {
    if (!monitorTask_) {
        return;
    }
    monitorTask_->request_stop();
    setMonitorTask(std::nullopt);
}

QCoro::Task<> RuntimeViewModel::monitorLoop(std::chrono::milliseconds interval,
                                            std::stop_token stop) {
    QPointer<RuntimeViewModel> self(this);
    auto sleeper = sleeper_;
    while (!stop.stop_requested()) {
        co_await probeRuntime();
        if (!self) {
            co_return;
        }
        co_await refreshDockerContext(false);
        if (!self) {
            co_return;
        }
        // The notice's stamp and this comparison read the same clock.
        if (serviceMessage_ && serviceMessageExpiresAt_ &&
            clock_->now() >= *serviceMessageExpiresAt_) {
            setServiceMessage(std::nullopt);
        }
        // Counted from the end of the cycle; a stop ends the pause at once.
        co_await sleeper->sleep(interval, stop);
        if (!self) {
            co_return;
        }
    }
}

// ---- Probe ----

QCoro::Task<bool> RuntimeViewModel::pingSocket() {
    auto ping = [](const DockerAPIClient& client) { return client.ping(); };
    try {
        co_return co_await onSockets(ping);
    } catch (const std::exception&) {
        co_return false;
    }
}

void RuntimeViewModel::clearEngineState() {
    // What the engine may still hold is unknown now, not gone: marked before the lists empty, so
    // no screen counts the empty lists as none.
    ++comeUps_;
    listsCleared_ = true;
    setUnreadLists({ResourceList::images, ResourceList::containers, ResourceList::volumes,
                    ResourceList::networks, ResourceList::stackStatuses});
    setSnapshot(std::nullopt);
    setImages({});
    setContainers({});
    setVolumes({});
    setNetworks({});
    setDiskUsage(std::nullopt);
    setDiscoveredProjects({});
}

QCoro::Task<> RuntimeViewModel::probeRuntime() {
    QPointer<RuntimeViewModel> self(this);
    const bool answers = co_await pingSocket();
    if (!self) {
        co_return;
    }
    const bool healthy = runtimeState_.isHealthy();
    if (healthy && answers) {
        co_await refreshContainers();
        if (!self) {
            co_return;
        }
        co_await refreshNetworks();
        if (!self) {
            co_return;
        }
        const auto unroutable = co_await unroutablePublishingNetworks();
        if (!self) {
            co_return;
        }
        const auto root = co_await throttledMissingAppRoot();
        if (!self) {
            co_return;
        }
        const auto bridge = throttledForeignBridge();
        deriveRuntimeState(true, unroutable, root, bridge);
        clearRuntimeFailure();
    } else if (healthy) {
        deriveRuntimeState(false);
        clearEngineState();
    } else if (answers) {
        co_await adoptAnsweringSocket();
        if (!self) {
            co_return;
        }
        co_await adoptDockerContextIfEnabled();
    } else {
        deriveRuntimeState(false);
    }
}

// ---- Coming up ----

void RuntimeViewModel::markListsUnread() {
    ++comeUps_;
    listsCleared_ = false;
    setUnreadLists({ResourceList::images, ResourceList::containers, ResourceList::volumes,
                    ResourceList::networks, ResourceList::stackStatuses});
}

void RuntimeViewModel::markRead(ResourceList list, int comeUp) {
    if (comeUp == comeUps_ && isUnread(list)) {
        auto unread = unreadLists_;
        unread.erase(list);
        setUnreadLists(std::move(unread));
    }
}

RuntimeViewModel::ListCount RuntimeViewModel::listCount(ResourceList list) const {
    if (!runtimeState_.isHealthy()) {
        return ListCount::unknown;
    }
    const std::optional<std::string>* error = nullptr;
    switch (list) {
    case ResourceList::images:
        error = &imagesErrorMessage_;
        break;
    case ResourceList::containers:
        error = &containersErrorMessage_;
        break;
    case ResourceList::volumes:
        error = &volumesErrorMessage_;
        break;
    case ResourceList::networks:
        error = &networksErrorMessage_;
        break;
    case ResourceList::stackStatuses:
        break;
    }
    if (error != nullptr && error->has_value()) {
        return ListCount::unknown;
    }
    return isUnread(list) ? ListCount::loading : ListCount::known;
}

void RuntimeViewModel::readListsAgain() {
    // Side by side: one slow answer holds up no other list.
    for (const auto list : {ResourceList::containers, ResourceList::images, ResourceList::volumes,
                            ResourceList::networks}) {
        readAgain(list, comeUps_);
    }
}

QCoro::Task<> RuntimeViewModel::readAgain(ResourceList list, int comeUp) {
    QPointer<RuntimeViewModel> self(this);
    switch (list) {
    case ResourceList::images:
        co_await refreshImages();
        break;
    case ResourceList::containers:
        co_await refreshContainers();
        break;
    case ResourceList::volumes:
        co_await refreshVolumes();
        break;
    case ResourceList::networks:
        co_await refreshNetworks();
        break;
    case ResourceList::stackStatuses:
        co_return;
    }
    if (!self) {
        co_return;
    }
    // Read, or failed with its error shown: either way no longer unknown.
    markRead(list, comeUp);
    if (list != ResourceList::containers || comeUp != comeUps_) {
        co_return;
    }
    // After the containers, so that the stacks found among them are read too: a stack's services
    // may have stopped or started with the runtime. Until the model watches the runtime and no
    // registry has been read, the window's start-up reads the registry and then the stacks
    // itself; a read from here could end after that one and leave the registered stacks out.
    if (monitorTask_ || !stacks_.empty()) {
        co_await refreshStacks();
    } else if (ComposeProjectDiscovery::merge(stacks_, discoveredProjects_).empty()) {
        // No stack to show a status for.
        markRead(ResourceList::stackStatuses, comeUp);
    }
}

// ---- Full refresh ----

QCoro::Task<> RuntimeViewModel::refresh() {
    HealthSource health = [this]() -> QCoro::Task<RuntimeHealthSnapshot> {
        auto request = [](const DockerAPIClient& client) { return client.health(); };
        return onSockets(request);
    };
    co_await refresh(std::move(health));
}

QCoro::Task<> RuntimeViewModel::refresh(HealthSource health) {
    QPointer<RuntimeViewModel> self(this);
    setIsLoading(true);
    std::optional<RuntimeHealthSnapshot> snapshot;
    std::optional<std::string> failure;
    bool cancelled = false;
    try {
        snapshot = co_await health();
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (const std::exception& error) {
        failure = userFacingError(error);
    }
    if (!self) {
        co_return;
    }
    if (cancelled) {
        setIsLoading(false);
        co_return;
    }
    if (snapshot) {
        setSnapshot(std::move(snapshot));
        clearRuntimeFailure();
        const auto root = co_await freshMissingAppRoot();
        if (!self) {
            co_return;
        }
        const auto bridge = freshForeignBridge();
        deriveRuntimeState(true, {}, root, bridge);
        clearRuntimeFailure();
        co_await refreshImages();
        if (!self) {
            co_return;
        }
        co_await refreshContainers();
        if (!self) {
            co_return;
        }
        co_await refreshVolumes();
        if (!self) {
            co_return;
        }
        co_await refreshNetworks();
        if (!self) {
            co_return;
        }
        co_await refreshDiskUsage();
        if (!self) {
            co_return;
        }
        setIsLoading(false);
        co_return;
    }
    clearEngineState();
    setImagesErrorMessage(std::nullopt);
    setContainersErrorMessage(std::nullopt);
    setVolumesErrorMessage(std::nullopt);
    setNetworksErrorMessage(std::nullopt);
    if (!isStarting_) {
        setRuntimeFailure(failure);
        setErrorMessage(failure);
    }
    const auto root = co_await freshMissingAppRoot();
    if (!self) {
        co_return;
    }
    deriveRuntimeState(false, {}, root, std::nullopt);
    setIsLoading(false);
}

// ---- Diagnostics ----

QCoro::Task<std::optional<std::string>> RuntimeViewModel::missingAppRoot() {
    const auto configuration = runtimeConfiguration();
    auto commands = commands_;
    auto status = [commands, tool = configuration.containerPath] {
        return diagnosticOutput(*commands, tool, {"system", "status"});
    };
    const auto output = co_await offThread(pools_->processes(), std::move(status));
    co_return RuntimeStatusParser::missingAppRoot(output, [](const std::string& path) {
        std::error_code error;
        return std::filesystem::exists(path, error);
    });
}

QCoro::Task<std::vector<UnroutableNetwork>> RuntimeViewModel::unroutablePublishingNetworks() {
    const auto publishing = NetworkRouteHealth::publishingNetworks(containers_, networks_);
    if (publishing.empty()) {
        co_return std::vector<UnroutableNetwork>{};
    }
    auto shell = shell_;
    auto read = [shell]() -> std::string {
        try {
            return shell->routingTable();
        } catch (const std::exception&) {
            return {};
        }
    };
    const auto routes = co_await offThread(pools_->processes(), std::move(read));
    co_return NetworkRouteHealth::unroutableNetworks(publishing, routes);
}

bool RuntimeViewModel::servesOurBridge() {
    // In a folder that is not this user's own, the folder's owner may have put their socket in
    // place of ours: whoever holds it then, it is not ours to trust.
    if (BridgeFolder::refusal(std::filesystem::path(socketPath_).parent_path().string())) {
        return false;
    }
    const RuntimeLaunchPlan plan(bundlePath());
    const auto holder = BridgeOwnership::holder(BridgeOwnership::entriesNaming(
        diagnosticOutput(*commands_, std::string(RuntimeTools::lsofPath),
                         RuntimeTools::lsofArguments(socketPath_)),
        socketPath_));
    const auto ours = ProcessTable::pids(
        plan.bridgePath, diagnosticOutput(*commands_, std::string(RuntimeTools::psPath),
                                          RuntimeTools::psArguments()));
    return BridgeOwnership::isOurs(holder, ours);
}

QCoro::Task<std::optional<std::string>> RuntimeViewModel::freshMissingAppRoot() {
    QPointer<RuntimeViewModel> self(this);
    auto root = co_await missingAppRoot();
    if (!self) {
        co_return root;
    }
    setLastMissingAppRoot(std::move(root));
    auto cadence = appRootCadence_;
    cadence.lastRun = monotonicClock_->now();
    setAppRootCadence(cadence);
    co_return lastMissingAppRoot_;
}

bool RuntimeViewModel::ownerCheckWaitsForOurRestart() {
    // While our own restart or stop runs, whoever holds the socket is the bridge being ended,
    // what we are starting, or nobody for a moment: no sign of another bridge. The check waits,
    // and the first one after runs at once rather than keeping the pace of one made before.
    if (!isRestarting_) {
        return false;
    }
    if (bridgeOwnerCadence_.lastRun) {
        auto cadence = bridgeOwnerCadence_;
        cadence.lastRun.reset();
        setBridgeOwnerCadence(cadence);
    }
    return true;
}

std::optional<std::string> RuntimeViewModel::freshForeignBridge() {
    if (ownerCheckWaitsForOurRestart()) {
        return std::nullopt;
    }
    setLastForeignBridge(servesOurBridge() ? std::nullopt
                                           : std::optional<std::string>(socketPath_));
    auto cadence = bridgeOwnerCadence_;
    cadence.lastRun = monotonicClock_->now();
    setBridgeOwnerCadence(cadence);
    return lastForeignBridge_;
}

QCoro::Task<std::optional<std::string>> RuntimeViewModel::throttledMissingAppRoot() {
    auto cadence = appRootCadence_;
    if (!cadence.shouldRun(monotonicClock_->now())) {
        co_return lastMissingAppRoot_;
    }
    // Stamped before the check, so an overlapping probe does not run it as well.
    setAppRootCadence(cadence);
    QPointer<RuntimeViewModel> self(this);
    auto root = co_await missingAppRoot();
    if (!self) {
        co_return root;
    }
    setLastMissingAppRoot(std::move(root));
    co_return lastMissingAppRoot_;
}

std::optional<std::string> RuntimeViewModel::throttledForeignBridge() {
    if (ownerCheckWaitsForOurRestart()) {
        return std::nullopt;
    }
    auto cadence = bridgeOwnerCadence_;
    if (cadence.shouldRun(monotonicClock_->now())) {
        setBridgeOwnerCadence(cadence);
        setLastForeignBridge(servesOurBridge() ? std::nullopt
                                               : std::optional<std::string>(socketPath_));
    }
    return lastForeignBridge_;
}

} // namespace tidewell
