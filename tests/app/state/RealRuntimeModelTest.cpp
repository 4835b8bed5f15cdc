// The model over the staged bundle for real: the helper, the container system stand-in (a podman
// service with its storage under a temporary HOME) and the bridge. Real pauses, real processes,
// real lsof and ps; only the login agent, the defaults and the Docker tool are fakes. Everything
// it starts is stopped again, whatever the outcome.
#include "app/state/RuntimeViewModel.h"
#include "core/runtime/BridgeOwnership.h"
#include "core/runtime/RuntimeHelperIdentity.h"
#include "core/runtime/RuntimeTools.h"
#include "support/BundledBridgeLock.h"
#include "support/TemporaryDirectory.h"
#include "tests/app/support/FakeRuntimeHost.h"
#include "tests/app/support/ModelHarness.h"

#include <QObject>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

using namespace std::chrono_literals;

const std::string bundle = TIDEWELL_BUNDLE;
const std::string ellipsis = "\u2026";

QCoro::Task<> answerOf(QCoro::Task<bool> task, std::optional<bool>& answer) {
    answer = co_await task;
}

// A model as main makes one, over a home folder of the test's own.
struct RealModel {
    WorkPools pools;
    SystemClock clock;
    test::FakeLoginAgent service;
    test::FakeUserDefaults defaults;
    test::FakeDockerContextTool docker;
    std::unique_ptr<RuntimeViewModel> model;
    std::vector<std::string> progress;

    RealModel(const std::string& home, const std::string& socket) {
        RuntimeViewModel::Wiring wiring{socket, nullptr, &pools, &clock, &service, &defaults};
        wiring.startsRuntime = true;
        wiring.dockerContext = &docker;
        wiring.bundlePath = bundle;
        wiring.bundleVersion = "end-to-end";
        wiring.homeFolder = home;
        model = std::make_unique<RuntimeViewModel>(std::move(wiring));
        QObject::connect(model.get(), &RuntimeViewModel::runtimeMessageChanged, [this] {
            progress.push_back(model->runtimeMessage().value_or("<none>"));
        });
    }
    ~RealModel() {
        model.reset();
        pools.sockets().waitForDone();
        pools.processes().waitForDone();
        pools.compose().waitForDone();
        test::drainEvents();
    }
    RuntimeViewModel* operator->() { return model.get(); }
    bool seen(const std::string& line) const {
        return std::find(progress.begin(), progress.end(), line) != progress.end();
    }
};

class RealRuntimeModelTest : public ::testing::Test {
protected:
    testing::BundledBridgeLock bridgeLock;
    testing::TemporaryDirectory home{"twmodel"};
    std::string socket = (home / ".socktainer/container.sock").string();
    std::optional<std::string> savedHome, savedDockerConfig;

    void SetUp() override {
        if (const char* value = std::getenv("HOME")) {
            savedHome = value;
        }
        if (const char* value = std::getenv("DOCKER_CONFIG")) {
            savedDockerConfig = value;
        }
        // The helper and the container tool the model starts inherit this environment.
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("DOCKER_CONFIG", (home / ".docker").c_str(), 1);
    }

    void TearDown() override {
        stopRuntime();
        savedHome ? ::setenv("HOME", savedHome->c_str(), 1) : ::unsetenv("HOME");
        savedDockerConfig ? ::setenv("DOCKER_CONFIG", savedDockerConfig->c_str(), 1)
                          : ::unsetenv("DOCKER_CONFIG");
    }

    bool answers() const {
        try {
            return DockerAPIClient(socket, DockerRetryPolicy(1, 0ns)).ping();
        } catch (const std::exception&) {
            return false;
        }
    }

    // Ends whatever holds our private socket and the container system.
    void stopRuntime() const {
        using Mode = ProcessRunner::OutputMode;
        const auto lsof = ProcessRunner::run(std::string(RuntimeTools::lsofPath),
                                             RuntimeTools::lsofArguments(socket),
                                             Mode::capture(false), std::nullopt, 10s, 0.5s);
        if (auto holder =
                BridgeOwnership::holder(BridgeOwnership::entriesNaming(lsof.output, socket));
            holder && *holder != ::getpid()) {
            ::kill(*holder, SIGTERM);
        }
        ProcessRunner::run(bundle + "/Contents/Resources/container/bin/container",
                           {"system", "stop"}, Mode::discard(), std::nullopt, 120s, 0.5s);
    }
};

TEST_F(RealRuntimeModelTest, StartAdoptRestartAndStopTheStagedRuntime) {
    RealModel first(home.path().string(), socket);
    EXPECT_EQ(first->runtimeState(), RuntimeState::starting());

    // Start: the staged helper is launched and the socket is waited for.
    ASSERT_TRUE(test::runUntil([&] { return !first->isStarting() && first.seen("Runtime ready."); },
                               180000))
        << (first.progress.empty() ? "" : first.progress.back());
    ASSERT_TRUE(test::runUntil([&] { return !first->isLoading(); }, 60000));
    // A quick machine has the socket up before the first pause ends, so the count may not show;
    // when it does, it counts up from one without a gap.
    ASSERT_GE(first.progress.size(), 2u);
    EXPECT_EQ(first.progress.front(), "Starting Apple Container and Docker bridge" + ellipsis);
    const auto ready = std::find(first.progress.begin(), first.progress.end(), "Runtime ready.");
    ASSERT_NE(ready, first.progress.end());
    for (auto line = first.progress.begin() + 1; line != ready; ++line) {
        const auto attempt = line - first.progress.begin();
        EXPECT_EQ(*line,
                  "Waiting for Docker socket" + ellipsis + " (" + std::to_string(attempt) + "/60)");
    }
    ASSERT_TRUE(first->runtimeProcess());
    EXPECT_TRUE(first->runtimeProcess()->isRunning());
    EXPECT_EQ(first->runtimeLogPath(), (home / "Library/Logs/Tidewell/runtime.log").string());
    EXPECT_EQ(first->runtimeState(), RuntimeState::running());
    const auto recorded =
        RuntimeHelperIdentityStore{
            (home / "Library/Application Support/Tidewell/runtime-helper.json").string()}
            .load();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->bundleVersion, "end-to-end");
    EXPECT_EQ(recorded, first->bundledBridgeIdentity());

    // The first refresh read the engine: its seeded image and its default network.
    EXPECT_TRUE(first->snapshot());
    EXPECT_FALSE(first->imagesErrorMessage());
    EXPECT_FALSE(first->containersErrorMessage());
    EXPECT_FALSE(first->volumesErrorMessage());
    EXPECT_FALSE(first->networksErrorMessage());
    EXPECT_FALSE(first->images().empty());
    EXPECT_FALSE(first->networks().empty());
    EXPECT_TRUE(first->diskUsage());

    // What the engine holds shows up in the next refresh.
    const DockerAPIClient client(socket, DockerRetryPolicy(1, 0ns));
    client.request("POST", "/volumes/create", R"({"Name":"tw-model-e2e"})", 60s);
    client.request("POST", "/containers/create?name=tw-model-e2e",
                   R"({"Image":"localhost/busybox:latest","Cmd":["true"]})", 60s);
    auto refresh = first->refresh();
    ASSERT_TRUE(test::runUntil([&] { return refresh.isReady(); }, 60000));
    EXPECT_EQ(first->containers().size(), 1u);
    EXPECT_EQ(first->volumes().size(), 1u);

    // A second model finds the socket answering: it adopts the runtime and launches nothing.
    {
        RealModel second(home.path().string(), socket);
        ASSERT_TRUE(test::runUntil(
            [&] { return !second->isStarting() && !second->isLoading() && second->snapshot(); },
            60000));
        EXPECT_EQ(second.progress, std::vector<std::string>{
                                       "Adopted the Docker socket already serving this machine."});
        EXPECT_FALSE(second->runtimeProcess());
        EXPECT_TRUE(second->hasCheckedBridgeIdentity());
        EXPECT_FALSE(second->serviceMessage()) << "our current bridge is left alone";
        EXPECT_EQ(second->runtimeState(), RuntimeState::running());
        EXPECT_EQ(second->containers().size(), 1u);
    }

    // Restart: every step with its line, and the socket answers again.
    first.progress.clear();
    std::optional<bool> restarted;
    auto restarting = answerOf(first->restartRuntime(), restarted);
    ASSERT_TRUE(test::runUntil([&] { return restarting.isReady(); }, 240000))
        << (first.progress.empty() ? "" : first.progress.back());
    EXPECT_EQ(restarted, true) << first->runtimeMessage().value_or("");
    for (const auto& line :
         {"Stopping Docker bridge" + ellipsis, "Stopping Apple Container" + ellipsis,
          "Starting Apple Container" + ellipsis, "Starting Docker bridge" + ellipsis,
          "Waiting for Docker socket" + ellipsis, std::string("Runtime restarted.")}) {
        EXPECT_TRUE(first.seen(line)) << line;
    }
    EXPECT_TRUE(answers());
    EXPECT_FALSE(first->isRestarting());
    // The launched helper's own wait runs beside the restart's; let it end before stopping.
    ASSERT_TRUE(test::runUntil([&] { return !first->isStarting() && !first->isLoading(); }, 60000));

    // Stop: only the bridge ends; the helper that ran it goes with it.
    auto stop = first->stopRuntime();
    ASSERT_TRUE(test::runUntil([&] { return stop.isReady(); }, 60000));
    EXPECT_EQ(first->runtimeMessage(), "Docker bridge stopped.");
    EXPECT_FALSE(first->isRestarting());
    ASSERT_TRUE(test::runUntil([&] { return !answers(); }, 30000));
    ASSERT_TRUE(test::runUntil([&] { return !first->runtimeProcess()->isRunning(); }, 30000));
    auto probe = first->probeRuntime();
    ASSERT_TRUE(test::runUntil([&] { return probe.isReady(); }, 30000));
    // Stopped by the user's own hand: it says so, not that the socket fails to respond.
    EXPECT_EQ(first->runtimeState(), RuntimeState::offline("Docker bridge stopped."));
    EXPECT_TRUE(first->containers().empty());
    EXPECT_FALSE(first->snapshot());
}

// The container system stops behind the model's back (scripts/stop.sh, or the engine dying): the
// bridge stays up and our helper runs on, but the socket no longer answers. Within a few monitor
// cycles the user must see the runtime unavailable (never "Starting…" for good), and a restart
// must bring everything back.
TEST_F(RealRuntimeModelTest, AContainerSystemStoppedBehindOurBackIsRestarted) {
    RealModel model(home.path().string(), socket);
    ASSERT_TRUE(test::runUntil([&] { return !model->isStarting() && model.seen("Runtime ready."); },
                               180000))
        << (model.progress.empty() ? "" : model.progress.back());
    ASSERT_TRUE(test::runUntil([&] { return !model->isLoading(); }, 60000));
    ASSERT_EQ(model->runtimeState(), RuntimeState::running());

    const auto stopped = ProcessRunner::run(
        bundle + "/Contents/Resources/container/bin/container", {"system", "stop"},
        ProcessRunner::OutputMode::capture(true), std::nullopt, 120s, 0.5s);
    ASSERT_EQ(stopped.status, 0) << stopped.output;
    ASSERT_FALSE(answers());
    ASSERT_TRUE(model->runtimeProcess()->isRunning()) << "the helper runs on with its bridge";

    model->startMonitoring(500ms);
    const bool unavailable = test::runUntil(
        [&] { return model->runtimeState().kind() == RuntimeState::Kind::offline; }, 60000);
    model->stopMonitoring();
    ASSERT_TRUE(unavailable) << model->runtimeState().rendering();
    EXPECT_EQ(model->runtimeState().title(), "Runtime unavailable");

    std::optional<bool> restarted;
    auto restarting = answerOf(model->restartRuntime(), restarted);
    ASSERT_TRUE(test::runUntil([&] { return restarting.isReady(); }, 240000))
        << (model.progress.empty() ? "" : model.progress.back());
    EXPECT_EQ(restarted, true) << model->runtimeMessage().value_or("");
    EXPECT_TRUE(answers());
    ASSERT_TRUE(test::runUntil([&] { return !model->isStarting() && !model->isLoading(); }, 60000));
    // On a loaded machine the health check that follows the restart can miss its 5-second limit
    // and leave the state offline; the monitor's next probes set it right, as they do for the user.
    model->startMonitoring(500ms);
    test::runUntil(
        [&] { return model->runtimeState() == RuntimeState::running() && model->snapshot(); },
        60000);
    model->stopMonitoring();
    EXPECT_EQ(model->runtimeState(), RuntimeState::running());
    EXPECT_TRUE(model->snapshot());
}

} // namespace
} // namespace tidewell
