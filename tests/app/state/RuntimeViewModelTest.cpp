#include "app/state/RuntimeViewModel.h"

#include "core/api/DockerAPIError.h"
#include "core/api/DockerHTTPParseError.h"
#include "core/api/UnixSocketError.h"
#include "fakes/FakeEngine.h"
#include "support/TemporaryDirectory.h"
#include "tests/app/support/ModelHarness.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

using namespace std::chrono_literals;
using test::ModelHarness;
using test::SignalCount;

DockerContainerSummary modelContainer(std::string id, std::string name, std::string state) {
    DockerContainerSummary record;
    record.id = std::move(id);
    record.names = std::vector<std::string>{"/" + name};
    record.state = std::move(state);
    return record;
}

class RunningChild final : public ChildProcessHandle {
public:
    bool running = true;
    bool isRunning() const override { return running; }
};

TEST(RuntimeViewModelTest, StoringAnEqualValueIsSilent) {
    ModelHarness model(RuntimeState::degraded({{"bridge", "10.88.0.0/16"}}));

    SignalCount state(model.model.get(), &RuntimeViewModel::runtimeStateChanged);
    model->setRuntimeState(RuntimeState::degraded({{"bridge", "10.88.0.0/16"}}));
    EXPECT_EQ(state(), 0);
    model->setRuntimeState(RuntimeState::degraded({{"podman", "10.89.0.0/24"}}));
    EXPECT_EQ(state(), 1);
    model->setRuntimeState(RuntimeState::running());
    EXPECT_EQ(state(), 2);
    model->setRuntimeState(RuntimeState::running());
    EXPECT_EQ(state(), 2);

    SignalCount containers(model.model.get(), &RuntimeViewModel::containersChanged);
    model->setContainers(
        {modelContainer("a", "web", "running"), modelContainer("b", "db", "exited")});
    model->setContainers(
        {modelContainer("a", "web", "running"), modelContainer("b", "db", "exited")});
    EXPECT_EQ(containers(), 1);
    model->setContainers(
        {modelContainer("a", "web", "exited"), modelContainer("b", "db", "exited")});
    EXPECT_EQ(containers(), 2);

    SignalCount busy(model.model.get(), &RuntimeViewModel::busyContainerIDsChanged);
    SignalCount message(model.model.get(), &RuntimeViewModel::containerMessageChanged);
    SignalCount installed(model.model.get(), &RuntimeViewModel::isDockerContextInstalledChanged);
    model->setBusyContainerIDs({"a"});
    model->setBusyContainerIDs({"a"});
    model->setContainerMessage(std::nullopt);
    model->setContainerMessage("Removed web.");
    model->setContainerMessage("Removed web.");
    model->setIsDockerContextInstalled(false);
    model->setIsDockerContextInstalled(false);
    model->setIsDockerContextInstalled(std::nullopt);
    EXPECT_EQ(busy(), 1);
    EXPECT_EQ(message(), 1);
    EXPECT_EQ(installed(), 2);

    SignalCount socket(model.model.get(), &RuntimeViewModel::defaultDockerSocketStatusChanged);
    model->setDefaultDockerSocketStatus(DockerSocketStatus{"/var/run/docker.sock", false});
    model->setDefaultDockerSocketStatus(DockerSocketStatus{"/var/run/docker.sock", false});
    model->setDefaultDockerSocketStatus(DockerSocketStatus{"/var/run/docker.sock", true});
    EXPECT_EQ(socket(), 2);

    // Handles compare by identity.
    SignalCount process(model.model.get(), &RuntimeViewModel::runtimeProcessChanged);
    auto child = std::make_shared<RunningChild>();
    model->setRuntimeProcess(child);
    model->setRuntimeProcess(child);
    model->setRuntimeProcess(std::make_shared<RunningChild>());
    EXPECT_EQ(process(), 2);
}

TEST(RuntimeViewModelTest, EverySetOfTheServiceNoticeMovesItsExpiry) {
    ModelHarness model;
    SignalCount notice(model.model.get(), &RuntimeViewModel::serviceMessageChanged);
    SignalCount expiry(model.model.get(), &RuntimeViewModel::serviceMessageExpiresAtChanged);

    model->setServiceMessage("Installed the Docker context.");
    EXPECT_EQ(model->serviceMessageExpiresAt(), model.clock.now() + 5s);

    model.clock.advance(3s);
    model->setServiceMessage("Installed the Docker context.");
    EXPECT_EQ(notice(), 1);
    EXPECT_EQ(expiry(), 2);
    EXPECT_EQ(model->serviceMessageExpiresAt(), model.clock.now() + 5s);

    model->setServiceMessage(std::nullopt);
    EXPECT_EQ(notice(), 2);
    EXPECT_FALSE(model->serviceMessageExpiresAt());
}

TEST(RuntimeViewModelTest, FailingTheRuntimeGoesOfflineUnlessAStartIsUnderWay) {
    ModelHarness model(RuntimeState::unknown());
    model->failRuntime("Runtime could not start: no such file");
    EXPECT_EQ(model->runtimeState(),
              RuntimeState::offline("Runtime could not start: no such file"));
    EXPECT_EQ(model->runtimeMessage(), "Runtime could not start: no such file");
    EXPECT_EQ(model->errorMessage(), "Runtime could not start: no such file");
    EXPECT_EQ(model->runtimeFailure(), "Runtime could not start: no such file");

    // Our helper child still runs, but no wait of ours is under way: that is no start.
    auto child = std::make_shared<RunningChild>();
    model->setRuntimeProcess(child);
    model->failRuntime("socket wait ended");
    EXPECT_EQ(model->runtimeState(), RuntimeState::offline("socket wait ended"));

    child->running = false;
    model->setIsStarting(true);
    model->failRuntime("again");
    EXPECT_EQ(model->runtimeState(), RuntimeState::starting());
    model->setIsStarting(false);

    // The derivation reads the stored failure; without one the generic reason applies.
    model->setRuntimeFailure(std::nullopt);
    model->deriveRuntimeState(false);
    EXPECT_EQ(model->runtimeState(), RuntimeState::offline(RuntimeState::genericFailure));
    model->deriveRuntimeState(true, {{"bridge", "10.88.0.0/16"}});
    EXPECT_EQ(model->runtimeState(), RuntimeState::degraded({{"bridge", "10.88.0.0/16"}}));
    model->deriveRuntimeState(true, {}, std::nullopt, "/other.sock");
    EXPECT_EQ(model->runtimeState(), RuntimeState::foreignBridge("/other.sock"));
}

TEST(RuntimeViewModelTest, HealthErrorsReadAsSentences) {
    ModelHarness model;
    const std::string socket = "/tmp/tidewell-test/container.sock";
    EXPECT_EQ(model->userFacingError(UnixSocketError::pathTooLong()),
              "Docker socket path is too long: " + socket);
    EXPECT_EQ(model->userFacingError(UnixSocketError::timedOut()),
              "Timed out connecting to Docker socket: " + socket);
    EXPECT_EQ(model->userFacingError(UnixSocketError::systemCallFailed(ECONNREFUSED)),
              "Docker socket error " + std::to_string(ECONNREFUSED) + ": " +
                  std::strerror(ECONNREFUSED));
    EXPECT_EQ(model->userFacingError(UnixSocketError::systemCallFailed(4000)),
              "Docker socket error 4000: unknown error");
    const auto apiError = DockerAPIError::httpStatus(500, "engine exploded");
    EXPECT_EQ(model->userFacingError(apiError), *apiError.description());
}

TEST(RuntimeViewModelTest, ItsOwnClientTriesATransientFailureThreeTimes250msApart) {
    testing::TemporaryDirectory directory;
    testing::FakeEngine engine(directory / "e.sock");
    // Each connection is dropped with the request unread, a failure worth another attempt.
    for (int i = 0; i < 4; ++i) {
        engine.enqueue(testing::FakeReply::reset());
    }
    WorkPools pools;
    test::FakeClock clock;
    test::FakeLoginAgent service;
    test::FakeUserDefaults defaults;
    // No client handed in: the model makes its own for the socket.
    const RuntimeViewModel model(RuntimeViewModel::Wiring{engine.socketPath(), nullptr, &pools,
                                                          &clock, &service, &defaults});
    EXPECT_EQ(model.client().retryPolicy(), DockerRetryPolicy(3, 250ms));
    EXPECT_EQ(RuntimeViewModel::standardClient("/x.sock")->retryPolicy(),
              DockerRetryPolicy(3, 250ms));
    EXPECT_THROW(model.client().listContainers(true), UnixSocketError);
    EXPECT_EQ(engine.connectionCount(), 3u);
}

TEST(RuntimeViewModelTest, EngineCallsWithoutATimeLimitGiveTheirThreadsBackWhenCancelled) {
    testing::TemporaryDirectory directory;
    WorkPools pools;
    test::FakeClock clock;
    test::FakeLoginAgent service;
    test::FakeUserDefaults defaults;
    auto cancellation = std::make_shared<ExchangeCancellation>();
    // An engine that takes every request and never answers: a pull or a log read waits for it
    // for as long as the connection stays open.
    testing::FakeEngine engine(directory / "e.sock");
    engine.setHandler([](const testing::FakeRequest&) { return testing::FakeReply::silence(); });
    RuntimeViewModel model(RuntimeViewModel::Wiring{
        engine.socketPath(), RuntimeViewModel::standardClient(engine.socketPath(), cancellation),
        &pools, &clock, &service, &defaults});
    model.setRuntimeState(RuntimeState::running());

    QCoro::Task<> pull = model.pull("registry.example.com/team/service:1.2.3");
    QCoro::Task<> logs = model.showLogs(modelContainer("c1", "web", "running"));
    QCoro::Task<> refresh = model.refresh();
    ASSERT_TRUE(engine.waitForRequests(3));

    cancellation->cancel();
    // What the application's quit waits for: every worker thread free again, well in time.
    EXPECT_TRUE(pools.waitForDone(10s));
    // The model takes the cancelled calls like any failed one and is ready for the next.
    ASSERT_TRUE(
        test::runUntil([&] { return pull.isReady() && logs.isReady() && refresh.isReady(); }));
    EXPECT_FALSE(model.busyResource().has_value());
    EXPECT_TRUE(model.busyContainerIDs().empty());
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.runtimeFailure(), std::nullopt);
    // A call made after the cancel never reaches the engine.
    QCoro::Task<> again = model.pull("alpine:3.20");
    ASSERT_TRUE(test::finish(again));
    EXPECT_EQ(engine.connectionCount(), 3u);
}

TEST(RuntimeViewModelTest, AListingTooLargeOrTooSlowFailsWithinItsBoundAndSaysWhy) {
    testing::TemporaryDirectory directory;
    testing::FakeEngine engine(directory / "e.sock");
    DockerAnswerLimits limits;
    limits.listing = 64 * 1024;
    WorkPools pools;
    test::FakeClock clock;
    test::FakeLoginAgent service;
    test::FakeUserDefaults defaults;
    auto client = std::make_shared<DockerAPIClient>(engine.socketPath(), DockerRetryPolicy(1, 0ms),
                                                    DockerRetrySleep(), limits);
    RuntimeViewModel model(
        RuntimeViewModel::Wiring{engine.socketPath(), client, &pools, &clock, &service, &defaults});
    engine.enqueue(testing::FakeReply::json(200, R"([{"Id":"abc","Names":["/web"]}])"));
    ASSERT_TRUE(test::finish(model.refreshContainers()));
    ASSERT_EQ(model.containers().size(), 1u);

    const struct {
        const char* name;
        testing::FakeReply reply;
        std::string message;
    } cases[] = {
        {"larger than the limit",
         testing::FakeReply::json(200, "[" + std::string(limits.listing, ' ') + "]"),
         "Containers could not be listed: Docker's answer was larger than 64 KiB, the most "
         "accepted for this request; it was dropped."},
        // A byte every 200 ms: some 20 s in all, past the 5-second deadline of a listing.
        {"dripping past the deadline",
         testing::FakeReply::json(200, "[" + std::string(20, ' ') + "]").dripped(1, 200ms),
         "Containers could not be listed: timedOut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.enqueue(c.reply);
        ASSERT_TRUE(test::finish(model.refreshContainers()));
        EXPECT_EQ(model.containersErrorMessage(), c.message);
        EXPECT_EQ(model.containers().size(), 1u) << "the last list stays behind the error";
    }
    pools.sockets().waitForDone();
}

TEST(RuntimeViewModelTest, AStackIsDiscoveredWhenNoRegisteredOneSharesItsIdentifier) {
    ModelHarness model;
    ComposeStack shop(Uuid::random(), "shop", "/srv/shop/compose.yaml");
    EXPECT_TRUE(model->isDiscovered(shop));
    ComposeStack other(Uuid::random(), "shop", "/srv/shop/compose.yaml");
    model->setStacks({other});
    EXPECT_TRUE(model->isDiscovered(shop));
    ComposeStack renamed = shop;
    renamed.name = "store";
    model->setStacks({other, renamed});
    EXPECT_FALSE(model->isDiscovered(shop));
}

TEST(RuntimeViewModelTest, DefaultSocketIsInTheHomeFolder) {
    EXPECT_EQ(RuntimeViewModel::defaultSocketPath(),
              QDir::homePath().toStdString() + "/.socktainer/container.sock");
    EXPECT_EQ(&RuntimeViewModel::defaultSocketPath(), &RuntimeViewModel::defaultSocketPath());
}

TEST(RuntimeViewModelTest, RuntimeProgramsFollowTheEnvironmentAndTheBundle) {
    ModelHarness model;
    const QByteArray previous = qgetenv("TIDEWELL_CONTAINER_PATH");
    qputenv("TIDEWELL_CONTAINER_PATH", "/opt/tools/container");
    const auto configuration = model->runtimeConfiguration();
    if (previous.isNull()) {
        qunsetenv("TIDEWELL_CONTAINER_PATH");
    } else {
        qputenv("TIDEWELL_CONTAINER_PATH", previous);
    }
    EXPECT_EQ(configuration.containerPath, "/opt/tools/container");
    EXPECT_EQ(configuration.socketPath, model->socketPath());
    const std::string bridge = "/Contents/Helpers/socktainer";
    ASSERT_GT(configuration.socktainerPath.size(), bridge.size());
    EXPECT_EQ(
        configuration.socktainerPath.substr(configuration.socktainerPath.size() - bridge.size()),
        bridge);
    EXPECT_FALSE(configuration.containerInstallRoot);
}

} // namespace
} // namespace tidewell
