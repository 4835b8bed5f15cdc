#pragma once

#include "app/platform/LoginAgent.h"
#include "app/platform/UserDefaults.h"
#include "app/platform/Workspace.h"
#include "app/state/ChildProcessHandle.h"
#include "app/state/Clock.h"
#include "app/state/CommandRunner.h"
#include "app/state/DiagnosticCadence.h"
#include "app/state/DockerContextPreferenceSequencer.h"
#include "app/state/DockerContextRefreshSequencer.h"
#include "app/state/DockerContextTakeoverPreference.h"
#include "app/state/DockerContextTool.h"
#include "app/state/HelperLauncher.h"
#include "app/state/OffThread.h"
#include "app/state/RuntimeShell.h"
#include "app/state/SharedCall.h"
#include "app/state/Sleeper.h"
#include "app/state/WorkPools.h"
#include "core/api/DockerAPIClient.h"
#include "core/api/DockerContainerSummary.h"
#include "core/api/DockerDiskUsage.h"
#include "core/api/DockerImageDetail.h"
#include "core/api/DockerImageSummary.h"
#include "core/api/DockerNetworkSummary.h"
#include "core/api/DockerVolumeSummary.h"
#include "core/api/ExchangeCancellation.h"
#include "core/api/RuntimeHealthSnapshot.h"
#include "core/compose/ComposePortMapping.h"
#include "core/compose/ComposeProjectModel.h"
#include "core/compose/ComposeRunnerInterface.h"
#include "core/compose/ComposeServiceStatus.h"
#include "core/compose/ComposeStack.h"
#include "core/compose/ComposeVolumeMount.h"
#include "core/compose/ContainerGroup.h"
#include "core/compose/DiscoveredComposeProject.h"
#include "core/runtime/DockerSocketStatus.h"
#include "core/runtime/RuntimeHelperIdentity.h"
#include "core/runtime/RuntimeProcessConfiguration.h"
#include "core/runtime/RuntimeRestartPlan.h"
#include "core/runtime/RuntimeState.h"
#include "core/runtime/UnroutableNetwork.h"

#include <QCoroTask>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace tidewell {

// The application's one model: runtime supervision, the resource lists and every message the
// screens show. It lives on the main thread; its asynchronous operations are coroutines that
// resume there, so two of them interleave at their waits but never run at the same instant.
//
// Each observable field has a getter, a setter and a change signal. A setter stores an equal
// value silently and signals only a real change, so screens redraw only when something moved.
class RuntimeViewModel final : public QObject {
    Q_OBJECT

public:
    using TimePoint = Clock::TimePoint;

    // Compose runners are made on the spot, one per operation, and used from a pool thread.
    using ComposeRunnerFactory =
        std::function<std::shared_ptr<const ComposeRunnerInterface>(const std::string&)>;

    // What the model talks to, made by the application's main and handed in.
    struct Wiring {
        std::string socketPath;
        // The client for `socketPath`; standardClient() unless a test brings its own.
        std::shared_ptr<const DockerAPIClient> client;
        WorkPools* pools = nullptr;
        const Clock* clock = nullptr;
        // The per-user agent that starts the runtime helper at login.
        LoginAgent* service = nullptr;
        // The user's persisted choices; the Docker context takeover preference lives there.
        UserDefaults* defaults = nullptr;

        // ---- Stacks ----
        // Makes the Compose runner for a socket path; empty means the real `docker compose`.
        ComposeRunnerFactory composeRunnerFactory = {};
        // The stack registry file; empty means StackRegistry::defaultURL().
        std::filesystem::path stackRegistryURL = {};
        // ---- Runtime supervision. Each absent piece is the real one, made by the model. ----
        // Queue a runtime start for just after the constructor returns.
        bool startsRuntime = false;
        // Pauses of the socket waits and of the monitor loop.
        Sleeper* sleeper = nullptr;
        // Elapsed time for the throttled diagnostics.
        const MonotonicClock* monotonicClock = nullptr;
        // The runtime's tool, lsof and ps.
        CommandRunner* commands = nullptr;
        // Signals to the bridge and the host's routing table.
        RuntimeShell* shell = nullptr;
        // Starts the runtime helper child.
        HelperLauncher* launcher = nullptr;
        // The Docker tool's context commands.
        DockerContextTool* dockerContext = nullptr;
        // Reveals the runtime log; without one the log is only made sure of.
        Workspace* workspace = nullptr;
        // The application bundle ("Tidewell.app"); absent: the running program's.
        std::optional<std::string> bundlePath = std::nullopt;
        // The version recorded with the bridge identity; absent: the build's.
        std::optional<std::string> bundleVersion = std::nullopt;
        // The home folder under which the runtime log, the identity file and the context record
        // live; empty: the user's, by the core's rule.
        std::string homeFolder = {};
    };

    explicit RuntimeViewModel(Wiring wiring, QObject* parent = nullptr);
    ~RuntimeViewModel() override;

    // The home folder's ".socktainer/container.sock", worked out once.
    static const std::string& defaultSocketPath();
    // A client for `socketPath` whose retrying requests make at most 3 attempts 250 ms apart.
    // Its exchanges end with CancellationError once `cancellation`, when given, is triggered.
    static std::shared_ptr<const DockerAPIClient>
    standardClient(const std::string& socketPath,
                   std::shared_ptr<const ExchangeCancellation> cancellation = nullptr);

    // ---- Wiring (constant) ----
    const std::string& socketPath() const { return socketPath_; }
    const DockerAPIClient& client() const { return *client_; }
    const Clock& clock() const { return *clock_; }
    LoginAgent& service() const { return *service_; }
    DockerContextTakeoverPreference& dockerContextTakeoverPreference() const {
        return *dockerContextTakeoverPreference_;
    }

    // ---- Supervision ----
    const std::shared_ptr<ChildProcessHandle>& runtimeProcess() const { return runtimeProcess_; }
    void setRuntimeProcess(std::shared_ptr<ChildProcessHandle> value);
    const std::shared_ptr<QFile>& runtimeLogHandle() const { return runtimeLogHandle_; }
    void setRuntimeLogHandle(std::shared_ptr<QFile> value);
    const std::optional<std::stop_source>& monitorTask() const { return monitorTask_; }
    void setMonitorTask(std::optional<std::stop_source> value);
    const DiagnosticCadence& appRootCadence() const { return appRootCadence_; }
    void setAppRootCadence(DiagnosticCadence value);
    const std::optional<std::string>& lastMissingAppRoot() const { return lastMissingAppRoot_; }
    void setLastMissingAppRoot(std::optional<std::string> value);
    const DiagnosticCadence& bridgeOwnerCadence() const { return bridgeOwnerCadence_; }
    void setBridgeOwnerCadence(DiagnosticCadence value);
    const std::optional<std::string>& lastForeignBridge() const { return lastForeignBridge_; }
    void setLastForeignBridge(std::optional<std::string> value);
    const DockerContextPreferenceSequencer& dockerContextPreferenceSequencer() const {
        return dockerContextPreferenceSequencer_;
    }
    void setDockerContextPreferenceSequencer(DockerContextPreferenceSequencer value);
    const DockerContextRefreshSequencer& dockerContextRefreshSequencer() const {
        return dockerContextRefreshSequencer_;
    }
    void setDockerContextRefreshSequencer(DockerContextRefreshSequencer value);
    const std::optional<std::string>& runtimeFailure() const { return runtimeFailure_; }
    void setRuntimeFailure(std::optional<std::string> value);
    bool isRestarting() const { return isRestarting_; }
    void setIsRestarting(bool value);
    bool hasCheckedBridgeIdentity() const { return hasCheckedBridgeIdentity_; }
    void setHasCheckedBridgeIdentity(bool value);

    // ---- Runtime status ----
    const RuntimeState& runtimeState() const { return runtimeState_; }
    void setRuntimeState(RuntimeState value);
    const std::optional<RuntimeHealthSnapshot>& snapshot() const { return snapshot_; }
    void setSnapshot(std::optional<RuntimeHealthSnapshot> value);

    // ---- Resources ----
    const std::vector<DockerImageSummary>& images() const { return images_; }
    void setImages(std::vector<DockerImageSummary> value);
    const std::vector<DockerContainerSummary>& containers() const { return containers_; }
    void setContainers(std::vector<DockerContainerSummary> value);
    const std::vector<DockerVolumeSummary>& volumes() const { return volumes_; }
    void setVolumes(std::vector<DockerVolumeSummary> value);
    const std::vector<DockerNetworkSummary>& networks() const { return networks_; }
    void setNetworks(std::vector<DockerNetworkSummary> value);
    const std::optional<DockerDiskUsage>& diskUsage() const { return diskUsage_; }
    void setDiskUsage(std::optional<DockerDiskUsage> value);
    const std::optional<std::string>& logs() const { return logs_; }
    void setLogs(std::optional<std::string> value);
    const std::optional<std::string>& logsContainerName() const { return logsContainerName_; }
    void setLogsContainerName(std::optional<std::string> value);
    const std::optional<std::string>& busyResource() const { return busyResource_; }
    void setBusyResource(std::optional<std::string> value);
    const std::optional<std::string>& resourceMessage() const { return resourceMessage_; }
    void setResourceMessage(std::optional<std::string> value);
    const std::optional<std::string>& volumesErrorMessage() const { return volumesErrorMessage_; }
    void setVolumesErrorMessage(std::optional<std::string> value);
    const std::optional<std::string>& networksErrorMessage() const { return networksErrorMessage_; }
    void setNetworksErrorMessage(std::optional<std::string> value);
    bool isLoading() const { return isLoading_; }
    void setIsLoading(bool value);
    bool isStarting() const { return isStarting_; }
    void setIsStarting(bool value);
    bool isRunningContainer() const { return isRunningContainer_; }
    void setIsRunningContainer(bool value);
    const std::set<std::string>& busyContainerIDs() const { return busyContainerIDs_; }
    void setBusyContainerIDs(std::set<std::string> value);
    const std::optional<std::string>& selectedContainerID() const { return selectedContainerID_; }
    void setSelectedContainerID(std::optional<std::string> value);
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    void setErrorMessage(std::optional<std::string> value);
    const std::optional<std::string>& imagesErrorMessage() const { return imagesErrorMessage_; }
    void setImagesErrorMessage(std::optional<std::string> value);
    const std::optional<std::string>& containersErrorMessage() const {
        return containersErrorMessage_;
    }
    void setContainersErrorMessage(std::optional<std::string> value);
    // An entry without a detail records that the image has nothing to inspect.
    using ImageDetails = std::map<std::string, std::optional<DockerImageDetail>>;
    const ImageDetails& imageDetails() const { return imageDetails_; }
    void setImageDetails(ImageDetails value);

    // ---- Messages ----
    const std::optional<std::string>& serviceMessage() const { return serviceMessage_; }
    // Every set, also of the same text, stamps the expiry 5 seconds after `clock`'s now.
    void setServiceMessage(std::optional<std::string> value);
    const std::optional<TimePoint>& serviceMessageExpiresAt() const {
        return serviceMessageExpiresAt_;
    }
    void setServiceMessageExpiresAt(std::optional<TimePoint> value);
    const std::optional<std::string>& containerMessage() const { return containerMessage_; }
    void setContainerMessage(std::optional<std::string> value);
    const std::optional<std::string>& containerOutput() const { return containerOutput_; }
    void setContainerOutput(std::optional<std::string> value);
    const std::optional<std::string>& runtimeMessage() const { return runtimeMessage_; }
    void setRuntimeMessage(std::optional<std::string> value);
    const std::optional<std::string>& runtimeLogPath() const { return runtimeLogPath_; }
    void setRuntimeLogPath(std::optional<std::string> value);

    // ---- Docker context ----
    const std::optional<std::string>& activeDockerContext() const { return activeDockerContext_; }
    void setActiveDockerContext(std::optional<std::string> value);
    // Absent until checked.
    const std::optional<bool>& isDockerContextInstalled() const {
        return isDockerContextInstalled_;
    }
    void setIsDockerContextInstalled(std::optional<bool> value);
    // The machine's default Docker socket, as the context takeover last found it.
    const std::optional<DockerSocketStatus>& defaultDockerSocketStatus() const {
        return defaultDockerSocketStatus_;
    }
    void setDefaultDockerSocketStatus(std::optional<DockerSocketStatus> value);

    // ---- Stacks ----
    const std::vector<ComposeStack>& stacks() const { return stacks_; }
    void setStacks(std::vector<ComposeStack> value);
    const std::vector<DiscoveredComposeProject>& discoveredProjects() const {
        return discoveredProjects_;
    }
    void setDiscoveredProjects(std::vector<DiscoveredComposeProject> value);
    using StackStatuses = std::map<Uuid, std::vector<ComposeServiceStatus>>;
    const StackStatuses& stackStatuses() const { return stackStatuses_; }
    void setStackStatuses(StackStatuses value);
    using StackModels = std::map<Uuid, ComposeProjectModel>;
    const StackModels& stackModels() const { return stackModels_; }
    void setStackModels(StackModels value);
    const std::optional<Uuid>& busyStackID() const { return busyStackID_; }
    void setBusyStackID(std::optional<Uuid> value);
    const std::optional<std::string>& stackMessage() const { return stackMessage_; }
    void setStackMessage(std::optional<std::string> value);
    const std::optional<std::string>& stacksErrorMessage() const { return stacksErrorMessage_; }
    void setStacksErrorMessage(std::optional<std::string> value);

    // ---- Listing after the runtime comes up ----
    // The lists the screens show and count, and the stacks' statuses. Each time the runtime
    // comes up (its state turns healthy) every list is marked unread and read again at once, the
    // statuses once the containers are in; a list cleared because the runtime stopped answering
    // is unread as well. Until its read has landed, an empty list means "not known yet", not
    // "nothing there", and a list still holding records holds those of before.
    enum class ResourceList { images, containers, volumes, networks, stackStatuses };
    const std::set<ResourceList>& unreadLists() const { return unreadLists_; }
    void setUnreadLists(std::set<ResourceList> value);
    bool isUnread(ResourceList list) const { return unreadLists_.count(list) != 0; }
    // What a count of a list can say now: its figure (the runtime is up, the list was read since
    // it came up and its last read did not fail), that it is on its way (up, not read yet), or
    // nothing (the runtime is down, or the list could not be read).
    enum class ListCount { known, loading, unknown };
    ListCount listCount(ResourceList list) const;

    // ---- Shared members ----

    // Records a runtime failure: its text becomes the offline reason and the progress line.
    void failRuntime(const std::string& message);
    // The sentence shown for an error from a failed health request.
    std::string userFacingError(const std::exception& error) const;
    // Stores in `runtimeState` what the state's inputs give now. `socketResponds` and the
    // diagnostics are the caller's; the rest comes from the model's own fields.
    void deriveRuntimeState(bool socketResponds,
                            const std::vector<UnroutableNetwork>& unroutableNetworks = {},
                            const std::optional<std::string>& missingAppRoot = std::nullopt,
                            const std::optional<std::string>& foreignBridge = std::nullopt);
    // True while the helper child this model launched is still running.
    bool helperRunning() const;
    // The runtime's programs as this application's bundle and environment place them.
    RuntimeProcessConfiguration runtimeConfiguration() const;
    // True when no registered stack has this stack's identifier.
    bool isDiscovered(const ComposeStack& stack) const;

    // ---- Container actions ----
    QCoro::Task<> toggle(DockerContainerSummary container);
    QCoro::Task<> remove(DockerContainerSummary container);
    QCoro::Task<> run(std::string image);
    QCoro::Task<> refreshContainers();
    QCoro::Task<> refreshImages();
    // Every port of a container as its inspection lists them (a listing may name a published
    // range by its first port alone), then those of the record that the inspection lacks; the
    // record's own when the inspection fails. Like the log tab's read: no gate, no message.
    QCoro::Task<std::vector<DockerPort>> containerPorts(DockerContainerSummary container);

    // ---- Resource actions ----
    QCoro::Task<> restart(DockerContainerSummary container);
    QCoro::Task<> showLogs(DockerContainerSummary container);
    QCoro::Task<std::string> inlineLogs(DockerContainerSummary container);
    QCoro::Task<> start(ContainerGroup group);
    QCoro::Task<> stop(ContainerGroup group);
    QCoro::Task<> pruneSystem();
    QCoro::Task<> pruneUnusedVolumes();
    QCoro::Task<> pull(std::string reference);
    QCoro::Task<> loadImageDetail(DockerImageSummary image);
    QCoro::Task<> remove(DockerImageSummary image);
    QCoro::Task<> createVolume(std::string name);
    QCoro::Task<> remove(DockerVolumeSummary volume);
    QCoro::Task<> createNetwork(std::string name);
    QCoro::Task<> remove(DockerNetworkSummary network);
    QCoro::Task<> refreshVolumes();
    QCoro::Task<> refreshNetworks();
    // Reads the disk usage; a failed request leaves it absent.
    QCoro::Task<> refreshDiskUsage();

    // ---- Stack operations ----
    // Reads the registry into `stacks`; an unreadable file is kept and reported.
    void loadStacks();
    // Reads the configuration and status of every listed stack, registered or discovered. A
    // stack's read already in flight (from an earlier refresh) is awaited, not made again.
    QCoro::Task<> refreshStacks();
    // Reads one stack's configuration. A read of it in flight may predate a change the caller
    // made (an edit, a new stack), so it is let finish and a new one made, shared with every
    // such caller that asks meanwhile.
    QCoro::Task<> refreshStackConfig(ComposeStack stack);
    // Reads one stack's configuration and then its status, as a refresh reads each stack; a
    // failed read keeps the stack's earlier entry and says so in the stack message.
    QCoro::Task<> refreshStack(ComposeStack stack);
    QCoro::Task<> upStack(ComposeStack stack);
    QCoro::Task<> downStack(ComposeStack stack, bool removeVolumes);
    QCoro::Task<> restartStack(ComposeStack stack);
    // Registers an existing compose file.
    QCoro::Task<> addStack(std::filesystem::path fileURL);
    // Writes the starter compose file into `directory` and registers it.
    QCoro::Task<> createStack(std::string name, std::filesystem::path directory);
    // Unregisters a stack; its files stay and nothing is taken down.
    void removeStack(const ComposeStack& stack);
    // The stack's main compose file as UTF-8 text, read and made ready to show off the main
    // thread: its first part within what a view lays out at once, long lines cut and direction
    // controls closed, with a note when anything was left out (ShownText); nothing when it cannot
    // be read or is not UTF-8.
    QCoro::Task<std::optional<std::string>> readComposeFile(ComposeStack stack);
    // A service's ports and volumes as last read, empty when unknown.
    std::vector<ComposePortMapping> ports(const ComposeStack& stack,
                                          const std::string& service) const;
    std::vector<ComposeVolumeMount> volumes(const ComposeStack& stack,
                                            const std::string& service) const;

    // ---- Compose edits ----
    QCoro::Task<> addPort(ComposePortMapping port, std::string service, ComposeStack stack);
    QCoro::Task<> removePort(ComposePortMapping port, std::string service, ComposeStack stack);
    QCoro::Task<> addVolume(ComposeVolumeMount volume, std::string service, ComposeStack stack);
    QCoro::Task<> removeVolume(ComposeVolumeMount volume, std::string service, ComposeStack stack);
    // True while an edit of the stack's compose file (or of the file its link names) runs; a
    // second edit of that file is refused until it ends. Changes are announced by
    // composeEditsChanged.
    bool isEditingComposeFile(const ComposeStack& stack) const;

    // The compose file a new stack starts with.
    static const std::string& starterTemplate();
    // Lower-cased, every character outside [a-z0-9_-] turned into "-", then every leading "-"
    // and "_" dropped (Compose wants a letter or a digit first); empty when nothing is left.
    static std::string sanitizedStackName(const std::string& name);
    // The registry file this model reads and writes.
    const std::filesystem::path& stackRegistryURL() const { return stackRegistryURL_; }

    // Number of log lines asked for by the two log readers.
    static constexpr int logTail = 500;

    // ---- Runtime start, helper launch, login agent and log ----

    // Begins a start unless the helper child this model launched still runs; the start itself
    // (adopt an answering socket, or launch the helper and wait) runs after this returns.
    void startRuntime();
    // Launches the bundle's helper with its output appended to the runtime log, then waits for
    // the socket in a task of its own. Failures become the runtime failure.
    void launchRuntimeHelper();
    // The login agent's registration as the runtime menu shows it; worked out at every read.
    std::string launchAgentStatus() const;
    void registerRuntime();
    void unregisterRuntime();
    // Whether the bundle carries the login agent's property list.
    static bool launchAgentPlistIsStaged(const std::optional<std::string>& bundle);
    // Saves the identity of the bundle's bridge program; a failure becomes a notice.
    void recordBridgeIdentity();
    // Shows the runtime log, selected, in the desktop's file browser (creating an empty log
    // when there is none), or says why it cannot. Answers the log's path when the log exists
    // but nothing on the desktop could show it, so that the caller can say where it is.
    std::optional<std::string> revealRuntimeLog();
    // The application bundle the model works with.
    std::string bundlePath() const;
    // "Library/Logs/Tidewell" under the home folder.
    std::string runtimeLogFolder() const;

    // ---- Monitor loop, probe and refresh ----

    // Starts the monitor loop unless it runs already: probe, context status, notice expiry, then
    // a pause of `interval` counted from the end of the cycle.
    void startMonitoring(std::chrono::milliseconds interval);
    // Cancels the monitor loop; a later start runs a new one.
    void stopMonitoring();
    // One cheap health check that keeps the state and the container and network lists current.
    QCoro::Task<> probeRuntime();
    // The full refresh: health snapshot, diagnostics, state, every list and the disk usage.
    QCoro::Task<> refresh();
    // The same from any source of the snapshot.
    using HealthSource = std::function<QCoro::Task<RuntimeHealthSnapshot>()>;
    QCoro::Task<> refresh(HealthSource health);

    // ---- Diagnostics ----

    // The storage root that the running container system reports and that no longer exists.
    QCoro::Task<std::optional<std::string>> missingAppRoot();
    // The networks that publish ports and have no route on the host.
    QCoro::Task<std::vector<UnroutableNetwork>> unroutablePublishingNetworks();
    // Whether the process holding the socket is this bundle's bridge, in a folder of this user's
    // own. Blocks while lsof and ps run (10 seconds each at most).
    bool servesOurBridge();
    QCoro::Task<std::optional<std::string>> freshMissingAppRoot();
    // Both owner checks find no foreign bridge while a restart or stop of ours runs.
    std::optional<std::string> freshForeignBridge();
    QCoro::Task<std::optional<std::string>> throttledMissingAppRoot();
    std::optional<std::string> throttledForeignBridge();
    bool ownerCheckWaitsForOurRestart();
    void leaveForeignBridge();

    // ---- Restart and stop ----

    // Stops the bridge and the container system, starts them again (kick-starting the login
    // agent when it is enabled, else launching a helper child) and waits for the socket. True
    // when the socket answered again; false at once while a restart or stop runs.
    QCoro::Task<bool> restartRuntime();
    // Stops only the bridge, clears what it served and probes once.
    QCoro::Task<> stopRuntime();

    // ---- Bridge staleness ----

    // Once per run: restarts a bridge of this product that an older build started, and reports
    // a foreign one.
    QCoro::Task<> adoptBridgeIfStale();
    // The decision itself, over given identities and actions.
    QCoro::Task<> adoptBridgeIfStale(std::optional<RuntimeHelperIdentity> recorded,
                                     std::optional<RuntimeHelperIdentity> current,
                                     std::function<QCoro::Task<bool>()> restart,
                                     std::function<void()> recordIdentity,
                                     std::function<bool()> servesOurBridge);
    // The socket answers though the model did not start what serves it: shows the runtime
    // running, restarts a stale bridge of ours (unless a start of ours is under way) and
    // refreshes everything.
    QCoro::Task<> adoptAnsweringSocket();
    // The identity of the bridge program in the bundle; nothing when it cannot be read.
    std::optional<RuntimeHelperIdentity> bundledBridgeIdentity() const;

    // ---- Docker context takeover ----

    bool takesOverDockerContext() const;
    // Stores the choice and asks for it to be applied; returns at once.
    void setTakesOverDockerContext(bool value);
    // Stores yes and applies it (unless an apply already runs, which then picks it up).
    QCoro::Task<> useDockerContext();
    // Reads the context state with the installed check, then installs the context when the
    // takeover is enabled and the context is known to be missing.
    QCoro::Task<> adoptDockerContextIfEnabled();
    // Reads the context state off the main thread; only the newest read stores its result.
    QCoro::Task<> refreshDockerContext(bool includeInstalledContext);
    // The environment variable that overrides the product's context, if any.
    std::optional<std::string> dockerContextEnvironmentConflict() const;

signals:
    void runtimeProcessChanged();
    void runtimeLogHandleChanged();
    void monitorTaskChanged();
    void appRootCadenceChanged();
    void lastMissingAppRootChanged();
    void bridgeOwnerCadenceChanged();
    void lastForeignBridgeChanged();
    void dockerContextPreferenceSequencerChanged();
    void dockerContextRefreshSequencerChanged();
    void runtimeFailureChanged();
    void isRestartingChanged();
    void hasCheckedBridgeIdentityChanged();
    void runtimeStateChanged();
    void snapshotChanged();
    void imagesChanged();
    void containersChanged();
    void volumesChanged();
    void networksChanged();
    void diskUsageChanged();
    void logsChanged();
    void logsContainerNameChanged();
    void busyResourceChanged();
    void resourceMessageChanged();
    void volumesErrorMessageChanged();
    void networksErrorMessageChanged();
    void isLoadingChanged();
    void isStartingChanged();
    void isRunningContainerChanged();
    void busyContainerIDsChanged();
    void selectedContainerIDChanged();
    void errorMessageChanged();
    void imagesErrorMessageChanged();
    void containersErrorMessageChanged();
    void imageDetailsChanged();
    void serviceMessageChanged();
    void serviceMessageExpiresAtChanged();
    void containerMessageChanged();
    void containerOutputChanged();
    void runtimeMessageChanged();
    void runtimeLogPathChanged();
    void activeDockerContextChanged();
    void isDockerContextInstalledChanged();
    void defaultDockerSocketStatusChanged();
    void stacksChanged();
    void discoveredProjectsChanged();
    void stackStatusesChanged();
    void stackModelsChanged();
    void busyStackIDChanged();
    void stackMessageChanged();
    void composeEditsChanged();
    void stacksErrorMessageChanged();
    void unreadListsChanged();

private:
    // An action's body: awaited inside a frame, it throws to report failure.
    using ActionBody = std::function<QCoro::Task<>()>;

    template <typename T> void store(T& field, T value, void (RuntimeViewModel::*changed)()) {
        if (field == value) {
            return;
        }
        field = std::move(value);
        emit(this->*changed)();
    }

    // Runs a blocking client call on the socket pool; the call gets the client by reference.
    template <typename Call> auto onSockets(Call call) {
        auto client = client_;
        auto exchange = [client, call = std::move(call)] { return call(*client); };
        return offThread(pools_->sockets(), std::move(exchange));
    }

    // Lists one kind of record on the socket pool: a good answer replaces the list and clears
    // its error; a failed one keeps the last good list and says why after `failurePrefix`.
    template <typename Record, typename List>
    QCoro::Task<> refreshList(List list, void (RuntimeViewModel::*setList)(std::vector<Record>),
                              void (RuntimeViewModel::*setError)(std::optional<std::string>),
                              std::string failurePrefix);

    QCoro::Task<> withContainer(DockerContainerSummary container, std::string action,
                                std::optional<std::string> completion, bool refreshList,
                                bool mutates, ActionBody body);
    // The same, with the completion text read once the body has succeeded, so that the body's
    // outcome can choose it.
    QCoro::Task<> withContainer(DockerContainerSummary container, std::string action,
                                std::function<std::optional<std::string>()> completion,
                                bool refreshList, bool mutates, ActionBody body);
    QCoro::Task<> withResource(std::string key, std::string message, ActionBody body);

    QCoro::Task<> engineCall(std::function<void(const DockerAPIClient&)> call);
    QCoro::Task<> showLogsBody(DockerContainerSummary container);
    QCoro::Task<> groupBody(std::vector<DockerContainerSummary> containers, bool start,
                            std::string label);
    QCoro::Task<> pruneSystemBody();
    QCoro::Task<> pruneVolumesBody();
    QCoro::Task<> pullBody(std::string reference);
    QCoro::Task<> removeImageBody(DockerImageSummary image, std::string reference);
    QCoro::Task<> createVolumeBody(std::string name);
    QCoro::Task<> removeVolumeBody(std::string name);
    QCoro::Task<> createNetworkBody(std::string name);
    QCoro::Task<> removeNetworkBody(std::string id, std::string name);

    // Stacks.
    std::shared_ptr<const ComposeRunnerInterface> composeRunner() const;
    QCoro::Task<> refreshStackStatus(ComposeStack stack);
    // One stack's part of refreshStacks.
    struct StackRefresh;
    QCoro::Task<StackRefresh> refreshListedStack(ComposeStack stack);
    // A stack's configuration or status, read by at most one child at a time: a caller joins the
    // read in flight, or with `afterChange` waits for it to end and joins the next one.
    template <typename Result> struct StackRead {
        ComposeStack stack;
        std::shared_ptr<SharedCall<Result>> call;
    };
    template <typename Result> using StackReads = std::map<Uuid, StackRead<Result>>;
    template <typename Result, typename Call>
    QCoro::Task<CallOutcome<Result>> readShared(StackReads<Result> RuntimeViewModel::*readsOf,
                                                ComposeStack stack, bool afterChange, Call call);
    QCoro::Task<CallOutcome<ComposeProjectModel>> readStackConfig(ComposeStack stack,
                                                                  bool afterChange);
    QCoro::Task<CallOutcome<std::vector<ComposeServiceStatus>>> readStackStatus(ComposeStack stack,
                                                                                bool afterChange);
    using StackOperation = std::function<std::string(const ComposeRunnerInterface&)>;
    QCoro::Task<> runStackAction(ComposeStack stack, std::string verb, std::string pastTense,
                                 StackOperation operation);
    void persistStacks();
    std::string uniqueStackName(const std::string& base) const;
    // An edit's new text, or the message that says why nothing needs saving.
    struct ComposeEditResult {
        std::string text;
        std::optional<std::string> nothingAdded;
    };
    using ComposeTransform = std::function<ComposeEditResult(const std::string&)>;
    QCoro::Task<> applyEdit(ComposeStack stack, std::string success, ComposeTransform transform);
    void setComposeFileBeingEdited(const std::filesystem::path& file, bool editing);
    // ---- Runtime supervision ----
    void wireSupervision(const Wiring& wiring);
    // Clears the runtime failure and its copy in `errorMessage`.
    void clearRuntimeFailure();
    std::string identityStorePath() const;
    QCoro::Task<> startRuntimeIfSocketIsDown();
    QCoro::Task<> waitForRuntime();
    QCoro::Task<> monitorLoop(std::chrono::milliseconds interval, std::stop_token stop);
    // One ping through the client, off the main thread; a failure counts as silence.
    QCoro::Task<bool> pingSocket();
    // Performs one restart step; throws when it failed.
    QCoro::Task<> perform(RuntimeControlStep step);
    // Clears the snapshot, the lists, the disk usage and the discovered projects.
    void clearEngineState();
    // Makes sure the runtime log exists and answers its path; throws when its folder cannot be
    // made.
    std::string runtimeLogURL() const;
    std::string home() const;
    DockerContextOwnershipStore ownershipStore() const;
    QCoro::Task<> requestDockerContext(bool state);
    QCoro::Task<> applyDockerContext(bool state);
    QCoro::Task<> installDockerContext();
    QCoro::Task<> uninstallDockerContext();
    // ---- Coming up ----
    // Counts one more coming-up and marks every list unread.
    void markListsUnread();
    // Unmarks a list whose read began after the last marking.
    void markRead(ResourceList list, int comeUp);
    // Reads every list again at once, and every stack's status once the containers are in.
    void readListsAgain();
    QCoro::Task<> readAgain(ResourceList list, int comeUp);

    std::string socketPath_;
    std::shared_ptr<const DockerAPIClient> client_;
    WorkPools* pools_;
    const Clock* clock_;
    LoginAgent* service_;
    ComposeRunnerFactory composeRunnerFactory_;
    std::filesystem::path stackRegistryURL_;
    // A child of the model, so it lives exactly as long.
    DockerContextTakeoverPreference* dockerContextTakeoverPreference_;

    std::shared_ptr<ChildProcessHandle> runtimeProcess_;
    std::shared_ptr<QFile> runtimeLogHandle_;
    std::optional<std::stop_source> monitorTask_;
    DiagnosticCadence appRootCadence_;
    std::optional<std::string> lastMissingAppRoot_;
    DiagnosticCadence bridgeOwnerCadence_;
    std::optional<std::string> lastForeignBridge_;
    DockerContextPreferenceSequencer dockerContextPreferenceSequencer_;
    DockerContextRefreshSequencer dockerContextRefreshSequencer_;
    std::optional<std::string> runtimeFailure_;
    bool isRestarting_ = false;
    bool hasCheckedBridgeIdentity_ = false;
    RuntimeState runtimeState_;
    std::optional<RuntimeHealthSnapshot> snapshot_;
    std::vector<DockerImageSummary> images_;
    std::vector<DockerContainerSummary> containers_;
    std::vector<DockerVolumeSummary> volumes_;
    std::vector<DockerNetworkSummary> networks_;
    std::optional<DockerDiskUsage> diskUsage_;
    std::optional<std::string> logs_;
    std::optional<std::string> logsContainerName_;
    std::optional<std::string> busyResource_;
    std::optional<std::string> resourceMessage_;
    std::optional<std::string> volumesErrorMessage_;
    std::optional<std::string> networksErrorMessage_;
    bool isLoading_ = false;
    bool isStarting_ = false;
    // Socket waits of helper launches still in progress. Our helper child counts as a start
    // under way only while one runs: once the wait is over, a helper whose engine does not
    // answer is a runtime that needs a restart, not one that is starting.
    int socketWaits_ = 0;
    bool isRunningContainer_ = false;
    std::set<std::string> busyContainerIDs_;
    std::optional<std::string> selectedContainerID_;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> imagesErrorMessage_;
    std::optional<std::string> containersErrorMessage_;
    ImageDetails imageDetails_;
    std::optional<std::string> serviceMessage_;
    std::optional<TimePoint> serviceMessageExpiresAt_;
    std::optional<std::string> containerMessage_;
    std::optional<std::string> containerOutput_;
    std::optional<std::string> runtimeMessage_;
    std::optional<std::string> runtimeLogPath_;
    std::optional<std::string> activeDockerContext_;
    std::optional<bool> isDockerContextInstalled_;
    std::optional<DockerSocketStatus> defaultDockerSocketStatus_;
    std::vector<ComposeStack> stacks_;
    std::vector<DiscoveredComposeProject> discoveredProjects_;
    StackStatuses stackStatuses_;
    StackModels stackModels_;
    std::optional<Uuid> busyStackID_;
    std::optional<std::string> stackMessage_;
    std::optional<std::string> stacksErrorMessage_;
    // The compose files (links followed) with an edit in flight.
    std::set<std::filesystem::path> composeFilesBeingEdited_;
    // The reads of each stack in flight, with the stack record each reads.
    StackReads<ComposeProjectModel> stackConfigReads_;
    StackReads<std::vector<ComposeServiceStatus>> stackStatusReads_;

    // ---- Coming up, and our own stop ----
    std::set<ResourceList> unreadLists_;
    // How often the runtime came up or its lists were cleared: a read of an earlier one leaves a
    // later one's marks.
    int comeUps_ = 0;
    // The lists were cleared since the runtime last came up: a state that is (or stays) healthy
    // next reads them again, as if it came up.
    bool listsCleared_ = false;
    // Our own stop (or restart) ended the bridge, and nothing has started or answered since: a
    // silent socket is then a runtime we stopped, not one that fails to respond.
    bool bridgeStoppedByUs_ = false;

    // ---- Runtime supervision wiring ----
    // Held by value in the work handed to other threads, so that a model destroyed meanwhile
    // leaves nothing dangling; wired pieces are borrowed, the rest owned.
    std::shared_ptr<Sleeper> sleeper_;
    std::shared_ptr<const MonotonicClock> monotonicClock_;
    std::shared_ptr<CommandRunner> commands_;
    std::shared_ptr<RuntimeShell> shell_;
    std::shared_ptr<HelperLauncher> launcher_;
    std::shared_ptr<DockerContextTool> dockerContext_;
    Workspace* workspace_ = nullptr;
    std::optional<std::string> bundlePath_;
    std::optional<std::string> bundleVersion_;
    std::string homeFolder_;
};

// The text a message shows for an error: its own sentence, or its plain rendering.
std::string errorText(const std::exception& error);

template <typename Record, typename List>
QCoro::Task<>
RuntimeViewModel::refreshList(List list, void (RuntimeViewModel::*setList)(std::vector<Record>),
                              void (RuntimeViewModel::*setError)(std::optional<std::string>),
                              std::string failurePrefix) {
    QPointer<RuntimeViewModel> self(this);
    std::vector<Record> records;
    std::optional<std::string> failure;
    try {
        records = co_await onSockets(list);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        (this->*setError)(failurePrefix + *failure);
        co_return;
    }
    (this->*setList)(std::move(records));
    (this->*setError)(std::nullopt);
}

} // namespace tidewell
