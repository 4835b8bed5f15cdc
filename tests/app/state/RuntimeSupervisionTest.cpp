#include "app/state/RuntimeViewModel.h"
#include "core/runtime/ProcessRunner.h"
#include "core/runtime/RuntimeHelperIdentity.h"
#include "tests/app/support/RuntimeHarness.h"

#include <QObject>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tidewell {
namespace {

using namespace std::chrono_literals;
using test::RuntimeHarness;

const std::string supervisionEllipsis = "\u2026";

std::string readTextFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every text the progress line showed, in order.
struct SupervisionProgressLines {
    std::vector<std::string> lines;
    explicit SupervisionProgressLines(RuntimeViewModel& model) {
        QObject::connect(&model, &RuntimeViewModel::runtimeMessageChanged, [this, &model] {
            lines.push_back(model.runtimeMessage().value_or("<none>"));
        });
    }
};

TEST(RuntimeStartTest, AMissingHelperFailsTheStartWithItsPath) {
    RuntimeHarness model({.stageHelper = false});
    model.engineDown();
    model->startRuntime();
    EXPECT_TRUE(model->isStarting());
    EXPECT_EQ(model->runtimeState(), RuntimeState::starting());
    model.settle();

    const std::string text = "Runtime helper is missing: " + model.helperPath();
    EXPECT_EQ(model->runtimeMessage(), text);
    EXPECT_EQ(model->runtimeState(), RuntimeState::offline(text));
    EXPECT_FALSE(model->isStarting());
    EXPECT_TRUE(model.launcher.launches.empty());
    EXPECT_FALSE(model->runtimeProcess());
}

TEST(RuntimeStartTest, ALogThatCannotBeOpenedNamesTheReasonOfTheOpen) {
    const struct {
        const char* name;
        void (*plant)(const std::filesystem::path& log);
        int reason;
    } cases[] = {
        {"a folder", [](const auto& log) { std::filesystem::create_directories(log); }, EISDIR},
        {"a link to itself",
         [](const auto& log) { std::filesystem::create_symlink(log.filename(), log); }, ELOOP},
        {"a link into a missing folder",
         [](const auto& log) {
             std::filesystem::create_symlink(log.parent_path() / "gone/runtime.log", log);
         },
         ENOENT},
        // Nobody reads the pipe: opening it must not wait for a reader.
        {"a pipe", [](const auto& log) { ::mkfifo(log.c_str(), 0600); }, ENXIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeHarness model;
        model.engineDown();
        const std::filesystem::path log = model.logPath();
        std::filesystem::create_directories(log.parent_path());
        c.plant(log);
        model->startRuntime();
        model.settle();
        const std::string text = "Runtime could not start: Could not open " + model.logPath() +
                                 ": " + std::strerror(c.reason);
        EXPECT_EQ(model->runtimeMessage(), text);
        EXPECT_EQ(model->runtimeState(), RuntimeState::offline(text));
        EXPECT_TRUE(model.launcher.launches.empty());
    }
}

TEST(RuntimeStartTest, AHelperThatExitsAtOnceNamesTheLog) {
    RuntimeHarness model;
    model.engineDown();
    // An earlier run's log is kept and appended to.
    std::filesystem::create_directories(std::filesystem::path(model.logPath()).parent_path());
    std::ofstream(model.logPath()) << "earlier run\n";
    std::filesystem::permissions(model.logPath(), std::filesystem::perms(0644));
    model.launcher.childrenRun = false;
    model->startRuntime();
    model.settle();
    ASSERT_EQ(model.launcher.launches.size(), 1u);
    EXPECT_EQ(model.launcher.launches[0].executablePath, model.helperPath());
    EXPECT_TRUE(model.launcher.launches[0].arguments.empty());
    EXPECT_EQ(model->runtimeLogPath(), model.logPath());
    ASSERT_TRUE(model->runtimeLogHandle());
    EXPECT_TRUE(model->runtimeLogHandle()->isOpen());
    EXPECT_EQ(std::filesystem::status(model.logPath()).permissions(), std::filesystem::perms(0600))
        << "a log left readable to others is made the user's alone";
    EXPECT_EQ(model.sleeper.nextDuration(), 1s);

    ASSERT_TRUE(model.step());
    const std::string text = "Runtime helper exited. Check " + model.logPath() + ".";
    EXPECT_EQ(model->runtimeMessage(), text);
    EXPECT_EQ(model->runtimeState(), RuntimeState::offline(text));
    EXPECT_FALSE(model->isStarting());
    EXPECT_EQ(model.sleeper.pending(), 0u) << "the wait has ended";
    EXPECT_EQ(readTextFile(model.logPath()), "earlier run\n");
}

TEST(RuntimeStartTest, TheWaitCountsAttemptsUntilTheSocketAnswers) {
    RuntimeHarness model({.startsRuntime = true});
    EXPECT_EQ(model->runtimeState(), RuntimeState::starting()) << "at once, before any task ran";
    EXPECT_TRUE(model->isStarting());
    model.engineDown();
    SupervisionProgressLines progress(*model);
    model.settle();
    ASSERT_EQ(model.launcher.launches.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(model.logPath())) << "created empty before the child";

    ASSERT_TRUE(model.step());
    ASSERT_TRUE(model.step());
    model.engineUp();
    ASSERT_TRUE(model.step());

    EXPECT_EQ(
        progress.lines,
        (std::vector<std::string>{
            "Starting Apple Container and Docker bridge" + supervisionEllipsis,
            "Waiting for Docker socket" + supervisionEllipsis + " (1/60)",
            "Waiting for Docker socket" + supervisionEllipsis + " (2/60)", "Runtime ready."}));
    EXPECT_EQ(model->runtimeState(), RuntimeState::running());
    EXPECT_FALSE(model->isStarting());
    EXPECT_TRUE(model->hasCheckedBridgeIdentity());
    EXPECT_TRUE(model->snapshot()) << "the refresh ran";
    const auto recorded = RuntimeHelperIdentityStore{model.identityPath()}.load();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->bundleVersion, "7");
    EXPECT_EQ(recorded, model->bundledBridgeIdentity());

    // The child this model launched still runs: a new start changes nothing.
    model->startRuntime();
    EXPECT_FALSE(model->isStarting());
    model.settle();
    EXPECT_EQ(model.launcher.launches.size(), 1u);
}

TEST(RuntimeStartTest, ALaunchThatFailsNamesWhy) {
    struct Case {
        const char* name;
        std::function<void(const std::string& helper)> failure;
        std::function<std::string(const std::string& helper)> reason;
    };
    const Case cases[] = {
        {"the helper cannot be executed",
         [](const std::string& helper) { throw ProcessLaunchError(helper, EACCES); },
         [](const std::string& helper) {
             return "Could not launch " + helper + ": Permission denied";
         }},
        {"no process can be made",
         [](const std::string& helper) { throw ProcessLaunchError(helper, EAGAIN); },
         [](const std::string& helper) {
             return "Could not launch " + helper + ": Resource temporarily unavailable";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeHarness model;
        model.engineDown();
        const std::string helper = model.helperPath();
        model.launcher.failure = [&] { c.failure(helper); };
        model->startRuntime();
        model.settle();
        const std::string text = "Runtime could not start: " + c.reason(helper);
        EXPECT_EQ(model->runtimeMessage(), text);
        EXPECT_EQ(model->runtimeState(), RuntimeState::offline(text));
        EXPECT_FALSE(model->isStarting());
        EXPECT_FALSE(model->runtimeProcess());
        EXPECT_EQ(model.sleeper.pending(), 0u) << "no wait for a socket that no one will serve";
    }
}

TEST(RuntimeStartTest, AnIdentityThatCannotBeRecordedIsNamedAndTheRuntimeRuns) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& identity)> plant;
    };
    const Case cases[] = {
        {"a folder in the record's place",
         [](const std::filesystem::path& identity) {
             std::filesystem::create_directories(identity / "inside");
         }},
        {"a file in its folder's place",
         [](const std::filesystem::path& identity) {
             std::filesystem::create_directories(identity.parent_path().parent_path());
             std::ofstream(identity.parent_path()) << "not a folder\n";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeHarness model;
        c.plant(model.identityPath());
        model.engineDown();
        model->startRuntime();
        model.settle();
        model.engineUp();
        ASSERT_TRUE(model.step());
        EXPECT_EQ(model->runtimeState(), RuntimeState::running());
        const std::string notice = model->serviceMessage().value_or("");
        EXPECT_TRUE(notice.starts_with("Runtime started, but its identity could not be recorded: "))
            << notice;
        EXPECT_NE(notice.find("Tidewell"), std::string::npos) << notice;
    }
}

// Once the wait is over, a helper child that still runs is no start under way: the user is shown
// the failure and offered a restart rather than "Starting…" for good.
TEST(RuntimeStartTest, SixtySilentAttemptsEndTheStartEvenWithTheChildRunning) {
    RuntimeHarness model;
    model.engineDown();
    model->startRuntime();
    model.settle();
    SupervisionProgressLines progress(*model);
    for (int attempt = 1; attempt <= 60; ++attempt) {
        ASSERT_TRUE(model.step()) << attempt;
    }
    ASSERT_GE(progress.lines.size(), 2u);
    EXPECT_EQ(progress.lines[progress.lines.size() - 2],
              "Waiting for Docker socket" + supervisionEllipsis + " (60/60)");
    EXPECT_EQ(model->runtimeMessage(), "Docker socket did not become ready within 60 seconds.");
    EXPECT_EQ(model->runtimeFailure(), "Docker socket did not become ready within 60 seconds.");
    EXPECT_TRUE(model.launcher.launches[0].child->isRunning());
    EXPECT_EQ(model->runtimeState(),
              RuntimeState::offline("Docker socket did not become ready within 60 seconds."));
    EXPECT_FALSE(model->isStarting());
    EXPECT_EQ(model.sleeper.pending(), 0u);
}

// The container system stops behind the model's back while our helper and its bridge run on:
// the socket falls silent, and a probe must not read that as a start under way.
TEST(RuntimeStartTest, ASilentEngineBehindOurRunningHelperIsUnavailableNotStarting) {
    RuntimeHarness model;
    model.engineDown();
    model->startRuntime();
    model.settle();
    model.engineUp();
    ASSERT_TRUE(model.step());
    ASSERT_EQ(model->runtimeState(), RuntimeState::running());

    model.engineDown();
    ASSERT_TRUE(model.launcher.launches[0].child->isRunning());
    auto probe = model->probeRuntime();
    model.settle();
    ASSERT_TRUE(probe.isReady());
    EXPECT_EQ(model->runtimeState(), RuntimeState::offline("Docker socket is not responding."));
    EXPECT_EQ(model->runtimeState().title(), "Runtime unavailable");
}

TEST(RuntimeStartTest, OverlappingStartsEachLaunchAndWait) {
    RuntimeHarness model;
    model.engineDown();
    model->startRuntime();
    model->startRuntime();
    model.settle();
    ASSERT_EQ(model.launcher.launches.size(), 2u) << "both starts found the socket silent";
    EXPECT_EQ(model->runtimeProcess(), model.launcher.launches[1].child) << "the newer child";
    EXPECT_EQ(model.sleeper.pending(), 2u) << "two waits side by side";

    model.engineUp();
    ASSERT_TRUE(model.step());
    EXPECT_EQ(model->runtimeMessage(), "Runtime ready.");
    EXPECT_TRUE(model->isStarting() == false);
    ASSERT_TRUE(model.step());
    EXPECT_EQ(model->runtimeMessage(), "Runtime ready.");
    EXPECT_EQ(model->runtimeState(), RuntimeState::running());
}

TEST(RuntimeStartTest, AnAnsweringSocketIsAdoptedAndChecked) {
    RuntimeHarness model;
    model.engineUp();
    model.socketHeldBy(model.bridgePath());
    // Recorded by this very build: nothing to restart.
    RuntimeHelperIdentityStore{model.identityPath()}.save(*model->bundledBridgeIdentity());
    model->startRuntime();
    model.settle();
    EXPECT_EQ(model->runtimeMessage(), "Adopted the Docker socket already serving this machine.");
    EXPECT_FALSE(model->isStarting());
    EXPECT_TRUE(model.launcher.launches.empty());
    EXPECT_TRUE(model->hasCheckedBridgeIdentity());
    EXPECT_FALSE(model->serviceMessage());
    EXPECT_TRUE(model->snapshot());
    EXPECT_EQ(model->runtimeState(), RuntimeState::running());
    EXPECT_TRUE(model.shell.terminated().empty());
}

TEST(LoginAgentTest, StatusTextsAndRegistration) {
    RuntimeHarness model;
    const std::vector<std::pair<LoginAgentStatus, std::string>> cases = {
        {LoginAgentStatus::enabled, "Enabled"},
        {LoginAgentStatus::requiresApproval, "Requires approval"},
        {LoginAgentStatus::notRegistered,
         "Not registered \u2014 use 'Enable at Login' to start the runtime at login"},
        {LoginAgentStatus::notFound,
         "Not registered \u2014 use 'Enable at Login' to start the runtime at login"},
    };
    for (const auto& [status, text] : cases) {
        model.service.currentStatus = status;
        EXPECT_EQ(model->launchAgentStatus(), text);
    }
    std::filesystem::remove(model.bundle +
                            "/Contents/Library/LaunchAgents/com.tidewell.runtime.plist");
    EXPECT_EQ(model->launchAgentStatus(),
              "Not staged in this build \u2014 run the app from an installed bundle");
    EXPECT_FALSE(RuntimeViewModel::launchAgentPlistIsStaged(std::nullopt));

    model.service.currentStatus = LoginAgentStatus::notRegistered;
    model->registerRuntime();
    EXPECT_EQ(model->serviceMessage(), "Runtime LaunchAgent registered.");
    EXPECT_EQ(model.service.currentStatus, LoginAgentStatus::enabled);
    model->unregisterRuntime();
    EXPECT_EQ(model->serviceMessage(), "Runtime LaunchAgent disabled.");
}

TEST(LoginAgentTest, AFailedRegistrationOrRemovalIsNamedAndChangesNothing) {
    struct Case {
        const char* name;
        LoginAgentStatus before;
        void (RuntimeViewModel::*action)();
        std::string notice;
    };
    const Case cases[] = {
        {"register", LoginAgentStatus::notRegistered, &RuntimeViewModel::registerRuntime,
         "LaunchAgent registration failed: autostart folder is read-only"},
        {"unregister", LoginAgentStatus::enabled, &RuntimeViewModel::unregisterRuntime,
         "LaunchAgent removal failed: autostart folder is read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeHarness model;
        model.service.currentStatus = c.before;
        model.service.failure = "autostart folder is read-only";
        ((*model).*c.action)();
        EXPECT_EQ(model->serviceMessage(), c.notice);
        EXPECT_EQ(model.service.currentStatus, c.before);
    }
}

TEST(RuntimeLogTest, RevealMakesTheLogAndSelectsIt) {
    RuntimeHarness model;
    EXPECT_EQ(model->revealRuntimeLog(), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_regular_file(model.logPath()));
    EXPECT_EQ(std::filesystem::status(model.logPath()).permissions(), std::filesystem::perms(0600));
    EXPECT_EQ(model.workspace.revealedFiles, QStringList{QString::fromStdString(model.logPath())});
    EXPECT_FALSE(model->serviceMessage());

    // A file where the log folder belongs: no log, and the user is told.
    RuntimeHarness blocked;
    std::filesystem::create_directories(blocked.home / "Library/Logs");
    std::ofstream(blocked.home / "Library/Logs/Tidewell") << "not a folder";
    EXPECT_EQ(blocked->revealRuntimeLog(), std::nullopt);
    EXPECT_EQ(blocked->serviceMessage(), "Runtime log is not available yet.");
    EXPECT_TRUE(blocked.workspace.revealedFiles.isEmpty());

    // Nothing on the desktop shows files: the log's path comes back for the caller to tell.
    RuntimeHarness bare;
    bare.workspace.reveals = false;
    EXPECT_EQ(bare->revealRuntimeLog(), bare.logPath());
}

} // namespace
} // namespace tidewell
