#include "app/state/RuntimeViewModel.h"

#include "core/api/UnixSocketError.h"
#include "core/api/UnixSocketTransport.h"
#include "core/compose/StackRegistry.h"
#include "core/runtime/MainBundle.h"
#include "core/runtime/ProcessRunner.h"

#include <algorithm>
#include <cstring>

namespace tidewell {

namespace {

constexpr std::chrono::seconds serviceMessageLifetime{5};

// The offline reason after our own stop: the stop's own outcome line.
const std::string bridgeStoppedText = "Docker bridge stopped.";

} // namespace

std::string errorText(const std::exception& error) {
    return errorMessage(error);
}

RuntimeViewModel::RuntimeViewModel(Wiring wiring, QObject* parent)
    : QObject(parent), socketPath_(std::move(wiring.socketPath)), client_(std::move(wiring.client)),
      pools_(wiring.pools), clock_(wiring.clock), service_(wiring.service),
      composeRunnerFactory_(std::move(wiring.composeRunnerFactory)),
      stackRegistryURL_(std::move(wiring.stackRegistryURL)),
      dockerContextTakeoverPreference_(new DockerContextTakeoverPreference(
          *wiring.defaults, DockerContextTakeoverPreference::standardKey, this)) {
    if (!client_) {
        client_ = standardClient(socketPath_);
    }
    if (stackRegistryURL_.empty()) {
        stackRegistryURL_ = StackRegistry::defaultURL();
    }
    wireSupervision(wiring);
}

// Destroying the model stops nothing: a running helper child, the monitor's stop source and the
// runtime log stay as they are, and tasks still in flight find the model gone and end.
RuntimeViewModel::~RuntimeViewModel() = default;

const std::string& RuntimeViewModel::defaultSocketPath() {
    // The core's rule ($HOME when set and not empty, else the password database), so that the
    // application, the helper and the bridge agree on one socket.
    static const std::string path = homeFolder() + "/" + ".socktainer/container.sock";
    return path;
}

std::shared_ptr<const DockerAPIClient>
RuntimeViewModel::standardClient(const std::string& socketPath,
                                 std::shared_ptr<const ExchangeCancellation> cancellation) {
    return std::make_shared<DockerAPIClient>(
        std::make_shared<UnixSocketTransport>(socketPath, std::move(cancellation)),
        DockerRetryPolicy(3, std::chrono::milliseconds(250)));
}

// ---- Setters ----

void RuntimeViewModel::setRuntimeProcess(std::shared_ptr<ChildProcessHandle> value) {
    store(runtimeProcess_, std::move(value), &RuntimeViewModel::runtimeProcessChanged);
}
void RuntimeViewModel::setRuntimeLogHandle(std::shared_ptr<QFile> value) {
    store(runtimeLogHandle_, std::move(value), &RuntimeViewModel::runtimeLogHandleChanged);
}
void RuntimeViewModel::setMonitorTask(std::optional<std::stop_source> value) {
    store(monitorTask_, std::move(value), &RuntimeViewModel::monitorTaskChanged);
}
void RuntimeViewModel::setLastMissingAppRoot(std::optional<std::string> value) {
    store(lastMissingAppRoot_, std::move(value), &RuntimeViewModel::lastMissingAppRootChanged);
}
// The cadences have no equality for observers: every store announces a change, so a screen or
// test following a diagnostic's runs sees each one, also one that leaves the value as it was.
void RuntimeViewModel::setAppRootCadence(DiagnosticCadence value) {
    appRootCadence_ = value;
    emit appRootCadenceChanged();
}
void RuntimeViewModel::setBridgeOwnerCadence(DiagnosticCadence value) {
    bridgeOwnerCadence_ = value;
    emit bridgeOwnerCadenceChanged();
}
void RuntimeViewModel::setDockerContextPreferenceSequencer(DockerContextPreferenceSequencer value) {
    store(dockerContextPreferenceSequencer_, value,
          &RuntimeViewModel::dockerContextPreferenceSequencerChanged);
}
void RuntimeViewModel::setDockerContextRefreshSequencer(DockerContextRefreshSequencer value) {
    store(dockerContextRefreshSequencer_, value,
          &RuntimeViewModel::dockerContextRefreshSequencerChanged);
}
void RuntimeViewModel::setLastForeignBridge(std::optional<std::string> value) {
    store(lastForeignBridge_, std::move(value), &RuntimeViewModel::lastForeignBridgeChanged);
}
void RuntimeViewModel::setRuntimeFailure(std::optional<std::string> value) {
    store(runtimeFailure_, std::move(value), &RuntimeViewModel::runtimeFailureChanged);
}
void RuntimeViewModel::setIsRestarting(bool value) {
    store(isRestarting_, value, &RuntimeViewModel::isRestartingChanged);
}
void RuntimeViewModel::setHasCheckedBridgeIdentity(bool value) {
    store(hasCheckedBridgeIdentity_, value, &RuntimeViewModel::hasCheckedBridgeIdentityChanged);
}
void RuntimeViewModel::setRuntimeState(RuntimeState value) {
    store(runtimeState_, std::move(value), &RuntimeViewModel::runtimeStateChanged);
}
void RuntimeViewModel::setSnapshot(std::optional<RuntimeHealthSnapshot> value) {
    store(snapshot_, std::move(value), &RuntimeViewModel::snapshotChanged);
}
void RuntimeViewModel::setImages(std::vector<DockerImageSummary> value) {
    store(images_, std::move(value), &RuntimeViewModel::imagesChanged);
}
void RuntimeViewModel::setContainers(std::vector<DockerContainerSummary> value) {
    store(containers_, std::move(value), &RuntimeViewModel::containersChanged);
}
void RuntimeViewModel::setVolumes(std::vector<DockerVolumeSummary> value) {
    store(volumes_, std::move(value), &RuntimeViewModel::volumesChanged);
}
void RuntimeViewModel::setNetworks(std::vector<DockerNetworkSummary> value) {
    store(networks_, std::move(value), &RuntimeViewModel::networksChanged);
}
void RuntimeViewModel::setDiskUsage(std::optional<DockerDiskUsage> value) {
    store(diskUsage_, std::move(value), &RuntimeViewModel::diskUsageChanged);
}
void RuntimeViewModel::setLogs(std::optional<std::string> value) {
    store(logs_, std::move(value), &RuntimeViewModel::logsChanged);
}
void RuntimeViewModel::setLogsContainerName(std::optional<std::string> value) {
    store(logsContainerName_, std::move(value), &RuntimeViewModel::logsContainerNameChanged);
}
void RuntimeViewModel::setBusyResource(std::optional<std::string> value) {
    store(busyResource_, std::move(value), &RuntimeViewModel::busyResourceChanged);
}
void RuntimeViewModel::setResourceMessage(std::optional<std::string> value) {
    store(resourceMessage_, std::move(value), &RuntimeViewModel::resourceMessageChanged);
}
void RuntimeViewModel::setVolumesErrorMessage(std::optional<std::string> value) {
    store(volumesErrorMessage_, std::move(value), &RuntimeViewModel::volumesErrorMessageChanged);
}
void RuntimeViewModel::setNetworksErrorMessage(std::optional<std::string> value) {
    store(networksErrorMessage_, std::move(value), &RuntimeViewModel::networksErrorMessageChanged);
}
void RuntimeViewModel::setIsLoading(bool value) {
    store(isLoading_, value, &RuntimeViewModel::isLoadingChanged);
}
void RuntimeViewModel::setIsStarting(bool value) {
    store(isStarting_, value, &RuntimeViewModel::isStartingChanged);
}
void RuntimeViewModel::setIsRunningContainer(bool value) {
    store(isRunningContainer_, value, &RuntimeViewModel::isRunningContainerChanged);
}
void RuntimeViewModel::setBusyContainerIDs(std::set<std::string> value) {
    store(busyContainerIDs_, std::move(value), &RuntimeViewModel::busyContainerIDsChanged);
}
void RuntimeViewModel::setSelectedContainerID(std::optional<std::string> value) {
    store(selectedContainerID_, std::move(value), &RuntimeViewModel::selectedContainerIDChanged);
}
void RuntimeViewModel::setErrorMessage(std::optional<std::string> value) {
    store(errorMessage_, std::move(value), &RuntimeViewModel::errorMessageChanged);
}
void RuntimeViewModel::setImagesErrorMessage(std::optional<std::string> value) {
    store(imagesErrorMessage_, std::move(value), &RuntimeViewModel::imagesErrorMessageChanged);
}
void RuntimeViewModel::setContainersErrorMessage(std::optional<std::string> value) {
    store(containersErrorMessage_, std::move(value),
          &RuntimeViewModel::containersErrorMessageChanged);
}
void RuntimeViewModel::setImageDetails(ImageDetails value) {
    store(imageDetails_, std::move(value), &RuntimeViewModel::imageDetailsChanged);
}
void RuntimeViewModel::setServiceMessage(std::optional<std::string> value) {
    const bool present = value.has_value();
    store(serviceMessage_, std::move(value), &RuntimeViewModel::serviceMessageChanged);
    // Stamped on every set: a notice given again stays for another full lifetime.
    setServiceMessageExpiresAt(
        present ? std::optional<TimePoint>(clock_->now() + serviceMessageLifetime) : std::nullopt);
}
void RuntimeViewModel::setServiceMessageExpiresAt(std::optional<TimePoint> value) {
    store(serviceMessageExpiresAt_, std::move(value),
          &RuntimeViewModel::serviceMessageExpiresAtChanged);
}
void RuntimeViewModel::setContainerMessage(std::optional<std::string> value) {
    store(containerMessage_, std::move(value), &RuntimeViewModel::containerMessageChanged);
}
void RuntimeViewModel::setContainerOutput(std::optional<std::string> value) {
    store(containerOutput_, std::move(value), &RuntimeViewModel::containerOutputChanged);
}
void RuntimeViewModel::setRuntimeMessage(std::optional<std::string> value) {
    store(runtimeMessage_, std::move(value), &RuntimeViewModel::runtimeMessageChanged);
}
void RuntimeViewModel::setRuntimeLogPath(std::optional<std::string> value) {
    store(runtimeLogPath_, std::move(value), &RuntimeViewModel::runtimeLogPathChanged);
}
void RuntimeViewModel::setActiveDockerContext(std::optional<std::string> value) {
    store(activeDockerContext_, std::move(value), &RuntimeViewModel::activeDockerContextChanged);
}
void RuntimeViewModel::setIsDockerContextInstalled(std::optional<bool> value) {
    store(isDockerContextInstalled_, value, &RuntimeViewModel::isDockerContextInstalledChanged);
}

void RuntimeViewModel::setDefaultDockerSocketStatus(std::optional<DockerSocketStatus> value) {
    store(defaultDockerSocketStatus_, std::move(value),
          &RuntimeViewModel::defaultDockerSocketStatusChanged);
}
void RuntimeViewModel::setStacks(std::vector<ComposeStack> value) {
    store(stacks_, std::move(value), &RuntimeViewModel::stacksChanged);
}
void RuntimeViewModel::setDiscoveredProjects(std::vector<DiscoveredComposeProject> value) {
    store(discoveredProjects_, std::move(value), &RuntimeViewModel::discoveredProjectsChanged);
}
void RuntimeViewModel::setStackStatuses(StackStatuses value) {
    store(stackStatuses_, std::move(value), &RuntimeViewModel::stackStatusesChanged);
}
void RuntimeViewModel::setStackModels(StackModels value) {
    store(stackModels_, std::move(value), &RuntimeViewModel::stackModelsChanged);
}
void RuntimeViewModel::setBusyStackID(std::optional<Uuid> value) {
    store(busyStackID_, std::move(value), &RuntimeViewModel::busyStackIDChanged);
}
void RuntimeViewModel::setStackMessage(std::optional<std::string> value) {
    store(stackMessage_, std::move(value), &RuntimeViewModel::stackMessageChanged);
}
void RuntimeViewModel::setStacksErrorMessage(std::optional<std::string> value) {
    store(stacksErrorMessage_, std::move(value), &RuntimeViewModel::stacksErrorMessageChanged);
}
void RuntimeViewModel::setUnreadLists(std::set<ResourceList> value) {
    store(unreadLists_, std::move(value), &RuntimeViewModel::unreadListsChanged);
}

// ---- Shared members ----

bool RuntimeViewModel::helperRunning() const {
    return runtimeProcess_ && runtimeProcess_->isRunning();
}

void RuntimeViewModel::deriveRuntimeState(bool socketResponds,
                                          const std::vector<UnroutableNetwork>& unroutableNetworks,
                                          const std::optional<std::string>& missingAppRoot,
                                          const std::optional<std::string>& foreignBridge) {
    // An answer while no restart or stop of ours runs means the runtime is back (or never went).
    if (socketResponds && !isRestarting_) {
        bridgeStoppedByUs_ = false;
    }
    const auto reason = runtimeFailure_      ? runtimeFailure_
                        : bridgeStoppedByUs_ ? std::optional<std::string>(bridgeStoppedText)
                                             : std::nullopt;
    auto state =
        RuntimeState::resolve(socketResponds, socketWaits_ > 0 && helperRunning(), isStarting_,
                              reason, unroutableNetworks, missingAppRoot, foreignBridge);
    // Whatever the lists held is from before the runtime came up: they are read again now, not
    // only after the health request and the diagnostics that a full refresh runs first. Marked
    // before the state is stored, so no screen takes the runtime up with an empty list for none.
    // Lists cleared while the state stayed healthy (its storage missing) are read again the same
    // way, or nothing would read the images and volumes until the next full refresh.
    const bool comingUp = (!runtimeState_.isHealthy() || listsCleared_) && state.isHealthy();
    if (comingUp) {
        markListsUnread();
    }
    setRuntimeState(std::move(state));
    if (comingUp) {
        readListsAgain();
    }
}

void RuntimeViewModel::failRuntime(const std::string& message) {
    setRuntimeFailure(message);
    setRuntimeMessage(message);
    setErrorMessage(message);
    deriveRuntimeState(false);
}

RuntimeProcessConfiguration RuntimeViewModel::runtimeConfiguration() const {
    const std::string bundle = bundlePath();
    const std::string socktainer = bundle + "/Contents/Helpers/socktainer";
    // The application's own program in that bundle decides which install root it carries.
    const auto executable = bundlePath_
                                ? std::optional<std::string>(bundle + "/Contents/MacOS/TidewellApp")
                                : MainBundle::executablePath();
    const auto installRoot = RuntimeProcessConfiguration::bundledInstallRoot(executable);
    return RuntimeProcessConfiguration::make(socktainer, socketPath_, installRoot,
                                             currentEnvironment());
}

bool RuntimeViewModel::isDiscovered(const ComposeStack& stack) const {
    return std::none_of(stacks_.begin(), stacks_.end(),
                        [&](const ComposeStack& registered) { return registered.id == stack.id; });
}

std::string RuntimeViewModel::userFacingError(const std::exception& error) const {
    if (const auto* socket = dynamic_cast<const UnixSocketError*>(&error)) {
        switch (socket->kind()) {
        case UnixSocketError::Kind::pathTooLong:
            return "Docker socket path is too long: " + socketPath_;
        case UnixSocketError::Kind::timedOut:
            return "Timed out connecting to Docker socket: " + socketPath_;
        case UnixSocketError::Kind::systemCallFailed: {
            const int number = socket->errorNumber();
            // No text for a number the system does not know, where strerror would invent one.
            const char* text = number > 0 ? strerrordesc_np(number) : nullptr;
            return "Docker socket error " + std::to_string(number) + ": " +
                   (text ? std::string(text) : std::string("unknown error"));
        }
        }
    }
    return errorText(error);
}

} // namespace tidewell
