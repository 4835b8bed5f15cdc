// Runtime start, helper launch, socket wait, login agent, runtime log, bridge identity and
// staleness, restart and stop.
#include "app/platform/BuildInfo.h"
#include "app/state/RuntimeViewModel.h"
#include "core/runtime/MainBundle.h"
#include "core/runtime/RuntimeLaunchPlan.h"
#include "core/support/AtomicFile.h"

#include <QFile>
#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace tidewell {

namespace {

using namespace std::chrono_literals;

constexpr int socketWaitAttempts = 60;
constexpr std::chrono::milliseconds socketWaitPause = 1s;

const std::string staleNotice =
    "Restarting the runtime: the running bridge is from an older build.";

// Borrows an object the caller keeps alive, in the shape of an owned one.
template <typename T> std::shared_ptr<T> borrowed(T* object) {
    return std::shared_ptr<T>(std::shared_ptr<T>(), object);
}

template <typename T, typename Default> std::shared_ptr<T> wiredOr(T* wired) {
    if (wired != nullptr) {
        return borrowed(wired);
    }
    return std::make_shared<Default>();
}

// The progress line of a restart step; the same text names the step in a failure.
std::string stepText(const RuntimeControlStep& step) {
    switch (step.kind) {
    case RuntimeControlStep::Kind::stopBridge:
        return "Stopping Docker bridge\u2026";
    case RuntimeControlStep::Kind::run:
        for (const auto& argument : step.arguments) {
            if (argument == "stop") {
                return "Stopping Apple Container\u2026";
            }
        }
        return "Starting Apple Container\u2026";
    case RuntimeControlStep::Kind::kickstartAgent:
        return "Restarting the runtime LaunchAgent\u2026";
    case RuntimeControlStep::Kind::startBridge:
        break;
    }
    return "Starting Docker bridge\u2026";
}

} // namespace

void RuntimeViewModel::wireSupervision(const Wiring& wiring) {
    sleeper_ = wiredOr<Sleeper, TimerSleeper>(wiring.sleeper);
    monotonicClock_ = wiredOr<const MonotonicClock, SteadyClock>(wiring.monotonicClock);
    commands_ = wiredOr<CommandRunner, SystemCommandRunner>(wiring.commands);
    if (wiring.shell != nullptr) {
        shell_ = borrowed(wiring.shell);
    } else {
        shell_ = std::make_shared<SystemRuntimeShell>(commands_);
    }
    launcher_ = wiredOr<HelperLauncher, SpawnHelperLauncher>(wiring.launcher);
    dockerContext_ = wiredOr<DockerContextTool, DockerCLIContextTool>(wiring.dockerContext);
    workspace_ = wiring.workspace;
    bundlePath_ = wiring.bundlePath;
    bundleVersion_ = wiring.bundleVersion;
    homeFolder_ = wiring.homeFolder;

    if (wiring.startsRuntime) {
        setIsStarting(true);
        setRuntimeState(RuntimeState::starting());
        // After the constructor has returned; a model destroyed before then starts nothing.
        QTimer::singleShot(0, this, [this] { startRuntime(); });
    }
}

void RuntimeViewModel::clearRuntimeFailure() {
    setRuntimeFailure(std::nullopt);
    setErrorMessage(std::nullopt);
}

// ---- Locations ----

std::string RuntimeViewModel::home() const {
    return homeFolder_.empty() ? homeFolder() : homeFolder_;
}

std::string RuntimeViewModel::bundlePath() const {
    if (bundlePath_) {
        return *bundlePath_;
    }
    return MainBundle::bundleOrExecutableFolder();
}

std::string RuntimeViewModel::runtimeLogFolder() const {
    return (std::filesystem::path(home()) / "Library/Logs/Tidewell").string();
}

std::string RuntimeViewModel::identityStorePath() const {
    return (std::filesystem::path(home()) / "Library/Application Support/Tidewell" /
            "runtime-helper.json")
        .string();
}

std::string RuntimeViewModel::runtimeLogURL() const {
    const auto folder = std::filesystem::path(runtimeLogFolder());
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        throw FileError("create the folder", folder.string(), error ? error.value() : ENOTDIR);
    }
    const auto log = folder / "runtime.log";
    // A failure here shows when the log is opened.
    if (const int fd = openRuntimeLog(log.string()); fd >= 0) {
        ::close(fd);
    }
    return log.string();
}

// ---- Start ----

void RuntimeViewModel::startRuntime() {
    if (helperRunning()) {
        return;
    }
    bridgeStoppedByUs_ = false;
    setIsStarting(true);
    deriveRuntimeState(false);
    QTimer::singleShot(0, this, [this] { startRuntimeIfSocketIsDown(); });
}

QCoro::Task<> RuntimeViewModel::startRuntimeIfSocketIsDown() {
    QPointer<RuntimeViewModel> self(this);
    const bool answers = co_await pingSocket();
    if (!self) {
        co_return;
    }
    if (!answers) {
        launchRuntimeHelper();
        co_return;
    }
    clearRuntimeFailure();
    setRuntimeMessage("Adopted the Docker socket already serving this machine.");
    setIsStarting(false);
    co_await adoptAnsweringSocket();
}

QCoro::Task<> RuntimeViewModel::adoptAnsweringSocket() {
    QPointer<RuntimeViewModel> self(this);
    deriveRuntimeState(true);
    clearRuntimeFailure();
    // While a start of ours is under way, its own wait records the identity of the bridge it
    // launched, which is never a stale one to restart.
    if (!isStarting_) {
        co_await adoptBridgeIfStale();
        if (!self) {
            co_return;
        }
    }
    co_await refresh();
}

void RuntimeViewModel::launchRuntimeHelper() {
    const RuntimeLaunchPlan plan(bundlePath());
    if (!isExecutableFile(plan.executablePath)) {
        setIsStarting(false);
        failRuntime("Runtime helper is missing: " + plan.executablePath);
        return;
    }
    std::shared_ptr<ChildProcessHandle> child;
    std::shared_ptr<QFile> log;
    std::string logPath;
    try {
        logPath = runtimeLogURL();
        log = std::make_shared<QFile>();
        // Append mode: every write lands at the end, whoever else writes the log.
        const int fd = openRuntimeLog(logPath);
        if (fd < 0) {
            throw FileError("open", logPath, errno);
        }
        if (!log->open(fd, QIODevice::WriteOnly | QIODevice::Append,
                       QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            throw FileError("open", logPath, EIO);
        }
        child = launcher_->launch(plan.executablePath, plan.arguments, log->handle());
    } catch (const std::exception& error) {
        setIsStarting(false);
        failRuntime("Runtime could not start: " + errorText(error));
        return;
    }
    setRuntimeProcess(std::move(child));
    setRuntimeLogHandle(std::move(log));
    setRuntimeLogPath(logPath);
    setIsStarting(true);
    clearRuntimeFailure();
    setRuntimeMessage("Starting Apple Container and Docker bridge\u2026");
    deriveRuntimeState(false);
    // Each launch waits on its own.
    QTimer::singleShot(0, this, [this] { waitForRuntime(); });
}

QCoro::Task<> RuntimeViewModel::waitForRuntime() {
    QPointer<RuntimeViewModel> self(this);
    auto sleeper = sleeper_;
    ++socketWaits_;
    bool finished = false;
    for (int attempt = 1; attempt <= socketWaitAttempts && !finished; ++attempt) {
        co_await sleeper->sleep(socketWaitPause, std::stop_token());
        if (!self) {
            co_return;
        }
        const bool answers = co_await pingSocket();
        if (!self) {
            co_return;
        }
        if (answers) {
            clearRuntimeFailure();
            setRuntimeMessage("Runtime ready.");
            deriveRuntimeState(true);
            clearRuntimeFailure();
            recordBridgeIdentity();
            // This model started the bridge itself: no staleness check follows in this run.
            setHasCheckedBridgeIdentity(true);
            co_await refresh();
            if (!self) {
                co_return;
            }
            finished = true;
        } else if (!helperRunning()) {
            failRuntime("Runtime helper exited. Check " +
                        runtimeLogPath_.value_or("the runtime log") + ".");
            finished = true;
        } else {
            setRuntimeMessage("Waiting for Docker socket\u2026 (" + std::to_string(attempt) + "/" +
                              std::to_string(socketWaitAttempts) + ")");
        }
    }
    if (!finished) {
        failRuntime("Docker socket did not become ready within 60 seconds.");
    }
    setIsStarting(false);
    --socketWaits_;
    const bool answering = runtimeState_.isHealthy();
    deriveRuntimeState(answering);
    if (answering) {
        clearRuntimeFailure();
    }
}

// ---- Login agent ----

std::string RuntimeViewModel::launchAgentStatus() const {
    switch (service_->status()) {
    case LoginAgentStatus::enabled:
        return "Enabled";
    case LoginAgentStatus::requiresApproval:
        return "Requires approval";
    case LoginAgentStatus::notFound:
        if (!launchAgentPlistIsStaged(bundlePath())) {
            return "Not staged in this build \u2014 run the app from an installed bundle";
        }
        [[fallthrough]];
    case LoginAgentStatus::notRegistered:
        return "Not registered \u2014 use 'Enable at Login' to start the runtime at login";
    }
    return "Unknown";
}

void RuntimeViewModel::registerRuntime() {
    try {
        service_->registerAgent();
        setServiceMessage("Runtime LaunchAgent registered.");
    } catch (const std::exception& error) {
        setServiceMessage("LaunchAgent registration failed: " + errorText(error));
    }
}

void RuntimeViewModel::unregisterRuntime() {
    try {
        service_->unregisterAgent();
        setServiceMessage("Runtime LaunchAgent disabled.");
    } catch (const std::exception& error) {
        setServiceMessage("LaunchAgent removal failed: " + errorText(error));
    }
}

bool RuntimeViewModel::launchAgentPlistIsStaged(const std::optional<std::string>& bundle) {
    if (!bundle) {
        return false;
    }
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(*bundle) /
                                       "Contents/Library/LaunchAgents/com.tidewell.runtime.plist",
                                   error);
}

// ---- Runtime log ----

std::optional<std::string> RuntimeViewModel::revealRuntimeLog() {
    std::string path;
    try {
        path = runtimeLogURL();
    } catch (const std::exception&) {
        setServiceMessage("Runtime log is not available yet.");
        return std::nullopt;
    }
    if (workspace_ != nullptr && workspace_->revealFile(QString::fromStdString(path))) {
        return std::nullopt;
    }
    return path;
}

// ---- Bridge identity and staleness ----

std::optional<RuntimeHelperIdentity> RuntimeViewModel::bundledBridgeIdentity() const {
    const RuntimeLaunchPlan plan(bundlePath());
    return RuntimeHelperIdentity::read(plan.bridgePath,
                                       bundleVersion_.value_or(BuildInfo::bundleVersion()));
}

void RuntimeViewModel::recordBridgeIdentity() {
    const auto identity = bundledBridgeIdentity();
    if (!identity) {
        return;
    }
    try {
        RuntimeHelperIdentityStore{identityStorePath()}.save(*identity);
    } catch (const std::exception& error) {
        setServiceMessage("Runtime started, but its identity could not be recorded: " +
                          errorText(error));
    }
}

QCoro::Task<> RuntimeViewModel::adoptBridgeIfStale() {
    if (hasCheckedBridgeIdentity_) {
        co_return;
    }
    auto recorded = RuntimeHelperIdentityStore{identityStorePath()}.load();
    auto current = bundledBridgeIdentity();
    co_await adoptBridgeIfStale(
        std::move(recorded), std::move(current), [this] { return restartRuntime(); },
        [this] { recordBridgeIdentity(); }, [this] { return servesOurBridge(); });
}

QCoro::Task<> RuntimeViewModel::adoptBridgeIfStale(std::optional<RuntimeHelperIdentity> recorded,
                                                   std::optional<RuntimeHelperIdentity> current,
                                                   std::function<QCoro::Task<bool>()> restart,
                                                   std::function<void()> recordIdentity,
                                                   std::function<bool()> servesOurBridge) {
    if (hasCheckedBridgeIdentity_) {
        co_return;
    }
    // Set before anything can stop the check: it runs at most once per run.
    setHasCheckedBridgeIdentity(true);
    if (!runtimeState_.isHealthy()) {
        co_return;
    }
    const auto foreignNotice = RuntimeState::foreignBridge(socketPath_).detail();
    if (!servesOurBridge()) {
        setServiceMessage(foreignNotice);
        co_return;
    }
    if (!RuntimeStaleness::needsRestart(true, recorded, current)) {
        co_return;
    }
    QPointer<RuntimeViewModel> self(this);
    setServiceMessage(staleNotice);
    const bool restarted = co_await restart();
    if (!self) {
        co_return;
    }
    if (serviceMessage_ == staleNotice) {
        setServiceMessage(std::nullopt);
    }
    if (!restarted) {
        co_return;
    }
    if (servesOurBridge()) {
        recordIdentity();
        if (!serviceMessage_) {
            setServiceMessage("Runtime restarted on the current build.");
        }
    } else {
        setServiceMessage(foreignNotice);
    }
}

// ---- Restart and stop ----

QCoro::Task<> RuntimeViewModel::perform(RuntimeControlStep step) {
    switch (step.kind) {
    case RuntimeControlStep::Kind::stopBridge: {
        auto shell = shell_;
        auto terminate = [shell, path = step.executablePath] { shell->terminate(path); };
        QPointer<RuntimeViewModel> self(this);
        co_await offThread(pools_->processes(), std::move(terminate));
        if (self) {
            bridgeStoppedByUs_ = true;
        }
        break;
    }
    case RuntimeControlStep::Kind::run: {
        auto commands = commands_;
        auto run = [commands, path = step.executablePath, arguments = step.arguments] {
            commands->run(path, arguments, ProcessRunner::OutputMode::discard(), std::nullopt,
                          ProcessRunner::lifecycleTimeout, ProcessRunner::standardGracePeriod);
        };
        co_await offThread(pools_->processes(), std::move(run));
        break;
    }
    case RuntimeControlStep::Kind::kickstartAgent: {
        // The login agent stands for the platform's agent service; kick-starting it starts its
        // program now.
        LoginAgent* service = service_;
        auto kickstart = [service] { service->kickstart(); };
        co_await offThread(pools_->processes(), std::move(kickstart));
        break;
    }
    case RuntimeControlStep::Kind::startBridge:
        launchRuntimeHelper();
        break;
    }
}

void RuntimeViewModel::leaveForeignBridge() {
    // The bridge on the socket is the one being replaced now: while ours runs, the owner checks
    // wait, and what the last one found before no longer stands either.
    if (runtimeState_.kind() == RuntimeState::Kind::foreignBridge) {
        deriveRuntimeState(true, {}, lastMissingAppRoot_);
    }
}

QCoro::Task<bool> RuntimeViewModel::restartRuntime() {
    if (isRestarting_) {
        co_return false;
    }
    QPointer<RuntimeViewModel> self(this);
    setIsRestarting(true);
    leaveForeignBridge();
    setRuntimeFailure(std::nullopt);
    const int comeUpsBefore = comeUps_;
    const auto steps = RuntimeRestartPlan::steps(runtimeConfiguration(),
                                                 service_->status() == LoginAgentStatus::enabled);
    for (const auto& step : steps) {
        const auto text = stepText(step);
        setRuntimeMessage(text);
        std::optional<std::string> failure;
        try {
            co_await perform(step);
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
        if (!self) {
            co_return false;
        }
        if (failure) {
            failRuntime("Restart failed at " + text + ": " + *failure);
            bridgeStoppedByUs_ = false;
            setIsRestarting(false);
            co_return false;
        }
    }
    setRuntimeMessage("Waiting for Docker socket\u2026");
    auto sleeper = sleeper_;
    bool answered = false;
    for (int round = 1; round <= socketWaitAttempts && !answered; ++round) {
        const bool slept = co_await sleeper->sleep(socketWaitPause, std::stop_token());
        if (!self) {
            co_return false;
        }
        if (!slept) {
            bridgeStoppedByUs_ = false;
            setIsRestarting(false);
            co_return false;
        }
        answered = co_await pingSocket();
        if (!self) {
            co_return false;
        }
    }
    if (!answered) {
        failRuntime("Runtime did not come back within 60 seconds.");
        bridgeStoppedByUs_ = false;
        setIsRestarting(false);
        co_return false;
    }
    bridgeStoppedByUs_ = false;
    setRuntimeMessage("Runtime restarted.");
    // The state may never have left running while the runtime restarted under it: what the lists
    // and stacks showed is from before all the same.
    if (comeUps_ == comeUpsBefore) {
        markListsUnread();
        readListsAgain();
    }
    co_await refresh();
    if (!self) {
        co_return false;
    }
    setIsRestarting(false);
    co_return true;
}

QCoro::Task<> RuntimeViewModel::stopRuntime() {
    if (isRestarting_) {
        co_return;
    }
    QPointer<RuntimeViewModel> self(this);
    setIsRestarting(true);
    leaveForeignBridge();
    setRuntimeMessage("Stopping Docker bridge\u2026");
    for (const auto& step : RuntimeRestartPlan::stopSteps(runtimeConfiguration())) {
        try {
            co_await perform(step);
        } catch (const std::exception&) {
            // A step that fails does not keep the others from running.
        }
        if (!self) {
            co_return;
        }
    }
    clearEngineState();
    setRuntimeMessage("Docker bridge stopped.");
    co_await probeRuntime();
    if (!self) {
        co_return;
    }
    setIsRestarting(false);
}

} // namespace tidewell
