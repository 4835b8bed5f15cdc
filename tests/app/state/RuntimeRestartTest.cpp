#include "app/state/RuntimeViewModel.h"
#include "core/runtime/ProcessRunner.h"
#include "core/runtime/RuntimeHelperIdentity.h"
#include "tests/app/support/RuntimeHarness.h"

#include <QObject>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

using namespace std::chrono_literals;
using test::RuntimeHarness;

const std::string restartEllipsis = "\u2026";

struct ProgressLines {
    std::vector<std::string> lines;
    explicit ProgressLines(RuntimeViewModel& model) {
        QObject::connect(&model, &RuntimeViewModel::runtimeMessageChanged, [this, &model] {
            lines.push_back(model.runtimeMessage().value_or("<none>"));
        });
    }
};

// Awaits a restart and keeps its answer where the test can read it.
QCoro::Task<> restartAnswerOf(QCoro::Task<bool> task, std::optional<bool>& answer) {
    answer = co_await task;
}

// A login agent whose kick-start cannot start anything.
class BrokenAgent final : public LoginAgent {
public:
    LoginAgentStatus status() const override { return LoginAgentStatus::enabled; }
    void registerAgent() override {}
    void unregisterAgent() override {}
    void kickstart() override { throw ProcessLaunchError("/usr/bin/agent", ENOENT); }
};

TEST(RuntimeRestartTest, EveryStepShowsItsLineAndTheSocketComesBack) {
    for (const auto status : {LoginAgentStatus::enabled, LoginAgentStatus::requiresApproval}) {
        RuntimeHarness model;
        model.service.currentStatus = status;
        model.engineDown();
        ProgressLines progress(*model);
        std::optional<bool> restarted;
        auto restart = restartAnswerOf(model->restartRuntime(), restarted);
        model.settle();
        EXPECT_FALSE(restart.isReady());
        EXPECT_TRUE(model->isRestarting());

        // A second restart and a stop while this one runs: refused, silently.
        const auto linesBefore = progress.lines.size();
        std::optional<bool> secondAnswer;
        auto second = restartAnswerOf(model->restartRuntime(), secondAnswer);
        ASSERT_TRUE(second.isReady());
        EXPECT_EQ(secondAnswer, false);
        auto stop = model->stopRuntime();
        EXPECT_TRUE(stop.isReady());
        EXPECT_EQ(progress.lines.size(), linesBefore);

        ASSERT_TRUE(model.step()); // the first round: still silent
        model.engineUp();
        // With the helper launched, its own wait runs beside the restart's: release both.
        while (!restart.isReady() && model.step()) {
        }
        ASSERT_TRUE(restart.isReady());
        EXPECT_EQ(restarted, true);
        EXPECT_FALSE(model->isRestarting());

        const bool enabled = status == LoginAgentStatus::enabled;
        std::vector<std::string> expected = {"Stopping Docker bridge" + restartEllipsis,
                                             "Stopping Apple Container" + restartEllipsis,
                                             "Starting Apple Container" + restartEllipsis,
                                             enabled ? "Restarting the runtime LaunchAgent" +
                                                           restartEllipsis
                                                     : "Starting Docker bridge" + restartEllipsis};
        if (!enabled) {
            expected.push_back("Starting Apple Container and Docker bridge" + restartEllipsis);
        }
        expected.push_back("Waiting for Docker socket" + restartEllipsis);
        if (!enabled) {
            // The launched helper's own wait runs alongside and finishes first here.
            expected.push_back("Runtime ready.");
        }
        expected.push_back("Runtime restarted.");
        ASSERT_GE(progress.lines.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(progress.lines.begin(),
                                           progress.lines.begin() + expected.size()),
                  expected);
        EXPECT_EQ(model.shell.terminated(), std::vector<std::string>{model.bridgePath()});
        EXPECT_EQ(model.commands.count(model.containerTool(), {"system", "stop"}), 1);
        EXPECT_EQ(model.commands.count(model.containerTool(),
                                       {"system", "start", "--install-root",
                                        model.bundle + "/Contents/Resources/container"}),
                  1);
        EXPECT_EQ(model.service.kickstarts, enabled ? 1 : 0);
        EXPECT_EQ(model.launcher.launches.size(), enabled ? 0u : 1u);
        EXPECT_TRUE(model->snapshot()) << "refreshed";
    }
}

TEST(RuntimeRestartTest, AFailingStepEndsTheRestartWithItsText) {
    struct Case {
        std::string failingArgument; // the container command that fails, or "" for the agent
        std::string stepText;
    };
    const std::vector<Case> cases = {
        {"stop", "Stopping Apple Container" + restartEllipsis},
        {"start", "Starting Apple Container" + restartEllipsis},
        {"", "Restarting the runtime LaunchAgent" + restartEllipsis},
    };
    for (const auto& c : cases) {
        RuntimeHarness model;
        BrokenAgent agent;
        LoginAgent* service = &model.service;
        if (c.failingArgument.empty()) {
            // Swap in an agent whose kick-start fails: a new model over the same harness.
            model.model.reset();
            auto client = std::make_shared<DockerAPIClient>(
                model.transport, DockerRetryPolicy(1, std::chrono::nanoseconds(0)));
            RuntimeViewModel::Wiring wiring{model.socket, client, &model.pools,
                                            &model.clock, &agent, &model.defaults};
            wiring.sleeper = &model.sleeper;
            wiring.monotonicClock = &model.monotonic;
            wiring.commands = &model.commands;
            wiring.shell = &model.shell;
            wiring.launcher = &model.launcher;
            wiring.dockerContext = &model.docker;
            wiring.bundlePath = model.bundle;
            wiring.homeFolder = model.home.path().string();
            model.model = std::make_unique<RuntimeViewModel>(std::move(wiring));
            service = &agent;
        }
        model.service.currentStatus = LoginAgentStatus::enabled;
        model.engineDown();
        model.commands.setScript(
            [failing = c.failingArgument](const std::string& path,
                                          const std::vector<std::string>& arguments) {
                if (!failing.empty() && arguments.size() >= 2 && arguments[1] == failing) {
                    throw ProcessRunnerError::timedOut(path, 120);
                }
                // Exiting non-zero is no failure of a step.
                return ProcessRunner::Result{1, "error: something"};
            });
        model->setRuntimeFailure("old failure");
        std::optional<bool> restarted;
        auto restart = restartAnswerOf(model->restartRuntime(), restarted);
        model.settle();
        ASSERT_TRUE(restart.isReady()) << c.stepText;
        EXPECT_EQ(restarted, false);
        EXPECT_FALSE(model->isRestarting());
        ASSERT_TRUE(model->runtimeMessage());
        EXPECT_EQ(model->runtimeMessage()->rfind("Restart failed at " + c.stepText + ": ", 0), 0u)
            << *model->runtimeMessage();
        EXPECT_EQ(model->runtimeFailure(), model->runtimeMessage());
        EXPECT_EQ(model->runtimeState(), RuntimeState::offline(*model->runtimeMessage()));
        EXPECT_EQ(model.sleeper.pending(), 0u) << "no wait after a failed step";
        (void)service;
    }
}

TEST(RuntimeRestartTest, ASocketThatStaysSilentFailsAfterSixtyRounds) {
    RuntimeHarness model;
    model.service.currentStatus = LoginAgentStatus::enabled;
    model.engineDown();
    std::optional<bool> restarted;
    auto restart = restartAnswerOf(model->restartRuntime(), restarted);
    for (int round = 0; round < 60; ++round) {
        ASSERT_TRUE(model.step()) << round;
    }
    ASSERT_TRUE(restart.isReady());
    EXPECT_EQ(restarted, false);
    EXPECT_EQ(model->runtimeMessage(), "Runtime did not come back within 60 seconds.");
    EXPECT_EQ(model->runtimeState(),
              RuntimeState::offline("Runtime did not come back within 60 seconds."));
    EXPECT_FALSE(model->isRestarting());
}

TEST(RuntimeStopTest, StoppingEndsOnlyTheBridgeAndProbes) {
    RuntimeHarness model;
    model.engineUp();
    model->setRuntimeState(RuntimeState::running());
    model->setSnapshot(RuntimeHealthSnapshot{});
    model->setImages({DockerImageSummary{}});
    model->setContainersErrorMessage("kept");
    model.engineDown();
    ProgressLines progress(*model);
    auto stop = model->stopRuntime();
    model.settle();
    ASSERT_TRUE(stop.isReady());
    EXPECT_EQ(progress.lines, (std::vector<std::string>{"Stopping Docker bridge" + restartEllipsis,
                                                        "Docker bridge stopped."}));
    EXPECT_EQ(model.shell.terminated(), std::vector<std::string>{model.bridgePath()});
    EXPECT_TRUE(model.commands.calls().empty()) << "the container system is left alone";
    EXPECT_FALSE(model->snapshot());
    EXPECT_TRUE(model->images().empty());
    EXPECT_EQ(model->containersErrorMessage(), "kept");
    // Stopped by the user's own hand: said so, not that the socket fails to respond.
    EXPECT_EQ(model->runtimeState(), RuntimeState::offline("Docker bridge stopped."));
    EXPECT_FALSE(model->runtimeFailure());
    EXPECT_FALSE(model->isRestarting());
}

TEST(RuntimeStopTest, TheRuntimeReadsAsStoppedUntilItAnswersOrStartsAgain) {
    RuntimeHarness model;
    model.engineDown();
    model->setRuntimeState(RuntimeState::running());
    ASSERT_TRUE(test::finish(model->stopRuntime()));
    ASSERT_EQ(model->runtimeState(), RuntimeState::offline("Docker bridge stopped."));
    // Probes of the silent socket keep the reason.
    ASSERT_TRUE(test::finish(model->probeRuntime()));
    EXPECT_EQ(model->runtimeState(), RuntimeState::offline("Docker bridge stopped."));

    // The runtime comes back behind the model, and later goes away by itself: that loss is not
    // ours.
    model.engineUp();
    model.socketHeldBy(model.bridgePath());
    model->setHasCheckedBridgeIdentity(true);
    ASSERT_TRUE(test::finish(model->probeRuntime()));
    model.settle();
    ASSERT_EQ(model->runtimeState(), RuntimeState::running());
    model.engineDown();
    ASSERT_TRUE(test::finish(model->probeRuntime()));
    EXPECT_EQ(model->runtimeState(), RuntimeState::offline(RuntimeState::genericFailure));

    // Stopped again, then started: a start of the user's forgets the stop.
    model.engineUp();
    ASSERT_TRUE(test::finish(model->probeRuntime()));
    model.settle();
    model.engineDown();
    ASSERT_TRUE(test::finish(model->stopRuntime()));
    ASSERT_EQ(model->runtimeState(), RuntimeState::offline("Docker bridge stopped."));
    model.launcher.childrenRun = false; // the helper ends at once, its engine never answering
    model->startRuntime();
    ASSERT_TRUE(model.step());
    ASSERT_TRUE(model->runtimeState().reason());
    EXPECT_EQ(model->runtimeState().reason()->rfind("Runtime helper exited.", 0), 0u);
    model->setRuntimeFailure(std::nullopt);
    ASSERT_TRUE(test::finish(model->probeRuntime()));
    EXPECT_EQ(model->runtimeState(), RuntimeState::offline(RuntimeState::genericFailure));
}

// The restart ran under a state that never left running (no probe caught the socket silent):
// the lists and the stacks' statuses from before are read again all the same.
TEST(RuntimeRestartTest, AfterARestartEveryStackIsReadAgain) {
    RuntimeHarness model;
    model.service.currentStatus = LoginAgentStatus::enabled;
    model.engineUp();
    model.socketHeldBy(model.bridgePath());
    model->setRuntimeState(RuntimeState::running());
    model->setStacks({ComposeStack(Uuid::random(), "shop", "/srv/shop/compose.yaml")});
    model.compose->answer("status shop", R"({"Service":"web","State":"running"})");
    ASSERT_TRUE(test::finish(model->refreshStacks()));
    ASSERT_EQ(model->stackStatuses().begin()->second.front().state, "running");

    // The restart stops and starts the container system: the service is stopped now.
    model.compose->answer("status shop", R"({"Service":"web","State":"exited"})");
    std::optional<bool> restarted;
    auto restart = restartAnswerOf(model->restartRuntime(), restarted);
    while (!restart.isReady() && model.step()) {
    }
    ASSERT_EQ(restarted, true);
    model.settle();
    EXPECT_EQ(model->runtimeState(), RuntimeState::running());
    EXPECT_EQ(model.compose->count("status shop"), 2);
    EXPECT_EQ(model->stackStatuses().begin()->second.front().state, "exited");
    EXPECT_TRUE(model->unreadLists().empty());
}

// Our own restart or stop ends the bridge on the socket and starts another: whoever holds the
// socket meanwhile (another program, or nobody for a moment) is no sign of a foreign bridge. Once
// it has ended, the owner check counts again, afresh.
TEST(RuntimeRestartTest, OurOwnRestartOrStopNeverReadsAsAForeignBridge) {
    struct Case {
        std::string name;
        std::string lsof; // the socket's holder as lsof names it
        bool stop;
        // Another bridge was found on the socket before ours began.
        bool foreignBefore = false;
    };
    const std::vector<Case> cases = {
        {"restart, another program holds the socket", "p4242\nn<socket>\n", false},
        {"restart, nobody holds the socket", "", false},
        {"stop, the bridge still answers", "", true},
        {"restart of a foreign bridge", "p4242\nn<socket>\n", false, true},
        {"stop of a foreign bridge", "p4242\nn<socket>\n", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeHarness model;
        model.service.currentStatus = LoginAgentStatus::enabled;
        model.engineUp();
        model.commands.setScript(
            [&](const std::string& path, const std::vector<std::string>& arguments) {
                if (path.find("lsof") != std::string::npos) {
                    auto output = c.lsof;
                    if (const auto at = output.find("<socket>"); at != std::string::npos) {
                        output.replace(at, 8, arguments.back());
                    }
                    return ProcessRunner::Result{0, output};
                }
                if (path.find("/ps") != std::string::npos) {
                    return ProcessRunner::Result{0, " 4242 /opt/other/bridge\n"};
                }
                return ProcessRunner::Result{};
            });
        model->setRuntimeState(RuntimeState::running());
        if (c.foreignBefore) {
            ASSERT_TRUE(test::finish(model->probeRuntime()));
            ASSERT_EQ(model->runtimeState(), RuntimeState::foreignBridge(model.socket));
        }
        // The state at every change of it and at every progress line.
        std::vector<RuntimeState> states;
        const auto record = [&] { states.push_back(model->runtimeState()); };
        QObject::connect(model.model.get(), &RuntimeViewModel::runtimeStateChanged, record);
        QObject::connect(model.model.get(), &RuntimeViewModel::runtimeMessageChanged, record);
        if (c.stop) {
            ASSERT_TRUE(test::finish(model->stopRuntime()));
        } else {
            std::optional<bool> restarted;
            auto restart = restartAnswerOf(model->restartRuntime(), restarted);
            model.settle();
            ASSERT_FALSE(restart.isReady());
            // The monitor probes while the restart waits for the socket.
            ASSERT_TRUE(test::finish(model->probeRuntime()));
            while (!restart.isReady() && model.step()) {
            }
            ASSERT_EQ(restarted, true);
        }
        model.settle();
        ASSERT_FALSE(model->isRestarting());
        for (const auto& state : states) {
            EXPECT_NE(state.kind(), RuntimeState::Kind::foreignBridge) << state.rendering();
        }
        EXPECT_EQ(model->runtimeState(), RuntimeState::running());

        // Over: the first probe checks the owner, and another bridge on the socket is reported.
        ASSERT_TRUE(test::finish(model->probeRuntime()));
        EXPECT_EQ(model->runtimeState(), RuntimeState::foreignBridge(model.socket));
    }
}

// ---- Staleness ----

RuntimeHelperIdentity identity(std::string version) {
    return RuntimeHelperIdentity{std::move(version), "0123456789abcdef"};
}

TEST(BridgeStalenessTest, TheDecisionOverRecordedAndCurrentIdentities) {
    struct Case {
        std::string name;
        std::optional<RuntimeHelperIdentity> recorded;
        bool ours;
        int restarts;
        std::optional<std::string> notice;
        // What the restart answers, and whether our bridge holds the socket after it.
        bool restartAnswers = true;
        bool oursAfterRestart = true;
        int records = -1; // -1: one per restart
    };
    const std::vector<Case> cases = {
        {"current", identity("7"), true, 0, std::nullopt},
        {"older", identity("6"), true, 1, "Runtime restarted on the current build."},
        {"never recorded", std::nullopt, true, 1, "Runtime restarted on the current build."},
        {"foreign", identity("6"), false, 0, "<foreign>"},
        {"a foreign holder after the restart", identity("6"), true, 1, "<foreign>", true, false, 0},
        {"the restart answers no", identity("6"), true, 1, std::nullopt, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeHarness model;
        model->setRuntimeState(RuntimeState::running());
        int restarts = 0;
        int records = 0;
        auto restart = [&]() -> QCoro::Task<bool> {
            ++restarts;
            co_return c.restartAnswers;
        };
        auto servesOurs = [&] { return restarts == 0 ? c.ours : c.oursAfterRestart; };
        auto task = model->adoptBridgeIfStale(
            c.recorded, identity("7"), restart, [&] { ++records; }, servesOurs);
        ASSERT_TRUE(test::finish(task));
        EXPECT_EQ(restarts, c.restarts);
        EXPECT_EQ(records, c.records < 0 ? c.restarts : c.records);
        if (c.notice == "<foreign>") {
            EXPECT_EQ(model->serviceMessage(), RuntimeState::foreignBridge(model.socket).detail());
        } else {
            EXPECT_EQ(model->serviceMessage(), c.notice) << "the stale notice does not linger";
        }
        EXPECT_TRUE(model->hasCheckedBridgeIdentity());

        // Once per run, whatever the first check found.
        auto again = model->adoptBridgeIfStale(
            std::nullopt, identity("7"), restart, [&] { ++records; }, [] { return true; });
        ASSERT_TRUE(test::finish(again));
        EXPECT_EQ(restarts, c.restarts);
    }
}

TEST(BridgeStalenessTest, AnUnhealthyRuntimeUsesUpTheCheck) {
    RuntimeHarness model;
    model->setRuntimeState(RuntimeState::offline("down"));
    int restarts = 0;
    auto restart = [&]() -> QCoro::Task<bool> {
        ++restarts;
        co_return true;
    };
    ASSERT_TRUE(test::finish(model->adoptBridgeIfStale(
        std::nullopt, identity("7"), restart, [] {}, [] { return true; })));
    model->setRuntimeState(RuntimeState::running());
    ASSERT_TRUE(test::finish(model->adoptBridgeIfStale(
        std::nullopt, identity("7"), restart, [] {}, [] { return true; })));
    EXPECT_EQ(restarts, 0);
}

TEST(BridgeStalenessTest, AnOlderBridgeIsRestartedForRealOnceAndRecorded) {
    RuntimeHarness model({.bundleVersion = "8"});
    model.service.currentStatus = LoginAgentStatus::enabled;
    model.engineUp();
    model.socketHeldBy(model.bridgePath());
    RuntimeHelperIdentityStore{model.identityPath()}.save(identity("7"));
    model->setRuntimeState(RuntimeState::running());
    std::vector<std::string> notices;
    QObject::connect(model.model.get(), &RuntimeViewModel::serviceMessageChanged,
                     [&] { notices.push_back(model->serviceMessage().value_or("<none>")); });
    auto check = model->adoptBridgeIfStale();
    while (!check.isReady() && model.step()) {
    }
    ASSERT_TRUE(check.isReady());
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "Restarting the runtime: the running bridge is from an older build.",
                           "<none>", "Runtime restarted on the current build."}));
    EXPECT_EQ(model.service.kickstarts, 1);
    EXPECT_EQ(RuntimeHelperIdentityStore{model.identityPath()}.load()->bundleVersion, "8");
    EXPECT_EQ(model->runtimeMessage(), "Runtime restarted.");
}

} // namespace
} // namespace tidewell
