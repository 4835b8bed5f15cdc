#include "app/state/RuntimeViewModel.h"
#include "core/api/CancellationError.h"
#include "core/api/UnixSocketError.h"
#include "tests/app/support/RuntimeHarness.h"

#include <QObject>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tidewell {
namespace {

using namespace std::chrono_literals;
using test::RuntimeHarness;
using Reply = test::SteppedTransport::Reply;

// The status answer of a running container system whose storage root is `root`.
ProcessRunner::Result statusOutput(const std::string& root) {
    return {0, "apiserver is running\nappRoot      " + root + "/\n"};
}

TEST(RuntimeMonitorTest, TheCostlyChecksRunAtMostOnceEvery30SecondsInProbes) {
    RuntimeHarness model;
    model.engineUp();
    const std::string root = (model.home / "storage").string();
    std::filesystem::create_directories(root);
    model.commands.setScript([&](const std::string& path, const std::vector<std::string>& args) {
        if (args == std::vector<std::string>{"system", "status"}) {
            return statusOutput(root);
        }
        return ProcessRunner::Result{};
    });
    model->setRuntimeState(RuntimeState::running());
    const auto statusRuns = [&] {
        return model.commands.count(model.containerTool(), {"system", "status"});
    };
    const auto lsofRuns = [&] {
        int n = 0;
        for (const auto& call : model.commands.calls()) {
            n += call.executablePath.find("lsof") != std::string::npos;
        }
        return n;
    };
    test::SignalCount cadence(model.model.get(), &RuntimeViewModel::appRootCadenceChanged);

    ASSERT_TRUE(test::finish(model->probeRuntime()));
    EXPECT_EQ(statusRuns(), 1);
    EXPECT_EQ(lsofRuns(), 1);
    // Nobody serves the socket that lsof can see: a foreign bridge, by the rules.
    EXPECT_EQ(model->runtimeState(), RuntimeState::foreignBridge(model.socket));

    model.monotonic.advance(29900ms);
    ASSERT_TRUE(test::finish(model->probeRuntime()));
    EXPECT_EQ(statusRuns(), 1) << "within 30 seconds the last result is reused";
    EXPECT_EQ(lsofRuns(), 1);

    // The storage root vanishes; a full refresh looks afresh and restarts both cadences.
    std::filesystem::remove(root);
    model.socketHeldBy(model.bridgePath());
    model.commands.setScript([&, held = model.bridgePath()](const std::string& path,
                                                            const std::vector<std::string>& args) {
        if (args == std::vector<std::string>{"system", "status"}) {
            return statusOutput(root);
        }
        if (path.find("lsof") != std::string::npos) {
            return ProcessRunner::Result{0, "p4242\nn" + args.back() + "\n"};
        }
        if (path.find("/ps") != std::string::npos) {
            return ProcessRunner::Result{0, " 4242 " + held + "\n"};
        }
        return ProcessRunner::Result{};
    });
    ASSERT_TRUE(test::finish(model->refresh()));
    EXPECT_EQ(statusRuns(), 2);
    EXPECT_EQ(lsofRuns(), 2);
    EXPECT_EQ(model->runtimeState(), RuntimeState::detached(root));

    model.monotonic.advance(29s);
    ASSERT_TRUE(test::finish(model->probeRuntime()));
    EXPECT_EQ(statusRuns(), 2) << "the refresh's results serve the probe";
    model.monotonic.advance(1s);
    ASSERT_TRUE(test::finish(model->probeRuntime()));
    EXPECT_EQ(statusRuns(), 3) << "exactly 30 seconds later it runs again";
    EXPECT_EQ(lsofRuns(), 3);
    EXPECT_GE(cadence(), 3);
}

TEST(RuntimeMonitorTest, ProbeBranches) {
    // Healthy and silent: offline, everything the engine served is cleared, list errors stay.
    {
        RuntimeHarness model;
        model.engineDown();
        model->setRuntimeState(RuntimeState::running());
        model->setSnapshot(RuntimeHealthSnapshot{});
        model->setVolumes({DockerVolumeSummary{}});
        model->setDiskUsage(DockerDiskUsage{});
        model->setVolumesErrorMessage("kept");
        ASSERT_TRUE(test::finish(model->probeRuntime()));
        EXPECT_EQ(model->runtimeState(), RuntimeState::offline("Docker socket is not responding."));
        EXPECT_FALSE(model->snapshot());
        EXPECT_TRUE(model->volumes().empty());
        EXPECT_FALSE(model->diskUsage());
        EXPECT_EQ(model->volumesErrorMessage(), "kept");
    }
    // Down and answering again: running at once, then the staleness check, the refresh and the
    // context adoption, in that order.
    {
        RuntimeHarness model;
        model.engineUp();
        model.socketHeldBy(model.bridgePath());
        // This build's bridge serves, as recorded: the check finds nothing to restart.
        RuntimeHelperIdentityStore{model.identityPath()}.save(*model->bundledBridgeIdentity());
        model->setRuntimeState(RuntimeState::offline("down"));
        model->setRuntimeFailure("down");
        std::vector<std::string> order;
        QObject::connect(model.model.get(), &RuntimeViewModel::hasCheckedBridgeIdentityChanged,
                         [&] { order.push_back("staleness"); });
        QObject::connect(model.model.get(), &RuntimeViewModel::snapshotChanged,
                         [&] { order.push_back("refresh"); });
        QObject::connect(model.model.get(), &RuntimeViewModel::isDockerContextInstalledChanged,
                         [&] { order.push_back("context"); });
        QObject::connect(model.model.get(), &RuntimeViewModel::runtimeStateChanged, [&] {
            if (order.empty()) {
                order.push_back(model->runtimeState().rendering());
            }
        });
        auto probe = model->probeRuntime();
        model.settle();
        ASSERT_TRUE(probe.isReady());
        EXPECT_EQ(order, (std::vector<std::string>{RuntimeState::running().rendering(), "staleness",
                                                   "refresh", "context"}));
        EXPECT_FALSE(model->runtimeFailure());
    }
}

// Our bridge holding the socket counts only in a real folder of this user's own: in a link or in
// another user's folder, that folder's owner may have put a socket of their own in its place.
TEST(RuntimeMonitorTest, OurBridgeInASocketFolderNotOfThisUsersOwnIsForeign) {
    for (const std::string kind : {"own", "link", "foreign"}) {
        SCOPED_TRACE(kind);
        RuntimeHarness model;
        model.engineUp();
        model.socketHeldBy(model.bridgePath());
        const auto folder = model.home / ".socktainer";
        if (kind == "link") {
            std::filesystem::create_directories(model.home / "elsewhere");
            std::filesystem::create_directory_symlink(model.home / "elsewhere", folder);
        } else {
            std::filesystem::create_directories(folder);
        }
        if (kind == "foreign") {
            // Tests run as root: the folder is handed to nobody.
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        model->setRuntimeState(RuntimeState::running());
        ASSERT_TRUE(test::finish(model->probeRuntime()));
        EXPECT_EQ(model->runtimeState(), kind == "own" ? RuntimeState::running()
                                                       : RuntimeState::foreignBridge(model.socket));
    }
}

// The probe may see the socket of a bridge this run has just launched before the launch's own
// wait does. With no identity recorded yet (a first run) the bridge would look stale: the probe
// must leave it alone, and the wait records the identity itself.
TEST(RuntimeMonitorTest, AProbeDuringOurStartNeverRestartsTheBridgeItLaunched) {
    RuntimeHarness model;
    model.engineDown();
    model->startRuntime();
    model.settle();
    ASSERT_EQ(model.launcher.launches.size(), 1u);
    ASSERT_TRUE(model->isStarting());
    ASSERT_FALSE(std::filesystem::exists(model.identityPath()));

    model.engineUp();
    model.socketHeldBy(model.bridgePath());
    auto probe = model->probeRuntime();
    model.settle();
    EXPECT_TRUE(probe.isReady());
    EXPECT_FALSE(model->serviceMessage());
    EXPECT_TRUE(model.shell.terminated().empty());
    EXPECT_EQ(model.commands.count(model.containerTool(), {"system", "stop"}), 0);
    EXPECT_FALSE(model->hasCheckedBridgeIdentity());
    EXPECT_EQ(model->runtimeState(), RuntimeState::running());

    ASSERT_TRUE(model.step());
    EXPECT_EQ(model->runtimeMessage(), "Runtime ready.");
    EXPECT_TRUE(model->hasCheckedBridgeIdentity());
    EXPECT_EQ(RuntimeHelperIdentityStore{model.identityPath()}.load(),
              model->bundledBridgeIdentity());
    EXPECT_EQ(model.launcher.launches.size(), 1u);
    EXPECT_TRUE(model.shell.terminated().empty());
    EXPECT_FALSE(model->serviceMessage());
}

TEST(RuntimeMonitorTest, RefreshFailures) {
    // A failed health request while a start is marked records nothing and stays starting.
    {
        RuntimeHarness model;
        model.engineDown();
        model->setIsStarting(true);
        model->setImages({DockerImageSummary{}});
        model->setImagesErrorMessage("old");
        ASSERT_TRUE(test::finish(model->refresh()));
        EXPECT_FALSE(model->runtimeFailure());
        EXPECT_EQ(model->runtimeState(), RuntimeState::starting());
        EXPECT_TRUE(model->images().empty());
        EXPECT_FALSE(model->imagesErrorMessage());
        EXPECT_FALSE(model->isLoading());
    }
    // Without a start, the failure is the sentence for the socket error.
    {
        RuntimeHarness model;
        model.engineDown();
        ASSERT_TRUE(test::finish(model->refresh()));
        ASSERT_TRUE(model->runtimeFailure());
        EXPECT_EQ(model->runtimeFailure()->rfind("Docker socket error ", 0), 0u);
        EXPECT_EQ(model->errorMessage(), model->runtimeFailure());
        EXPECT_EQ(model->runtimeState(), RuntimeState::offline(*model->runtimeFailure()));
    }
    // A cancelled health request changes nothing but the loading marker.
    {
        RuntimeHarness model;
        model->setRuntimeState(RuntimeState::running());
        model->setImages({DockerImageSummary{}});
        RuntimeViewModel::HealthSource cancelled = []() -> QCoro::Task<RuntimeHealthSnapshot> {
            throw CancellationError();
            co_return RuntimeHealthSnapshot{};
        };
        ASSERT_TRUE(test::finish(model->refresh(cancelled)));
        EXPECT_EQ(model->runtimeState(), RuntimeState::running());
        EXPECT_EQ(model->images().size(), 1u);
        EXPECT_FALSE(model->isLoading());
    }
}

// The runtime came back (here behind the model's back): the screens must not show it running
// with its old lists, or none, while the full refresh first asks for the engine's health and runs
// its diagnostics. Every list is marked unread and read again at once, then every stack.
TEST(RuntimeMonitorTest, ComingUpReadsEveryListAndStackAtOnce) {
    using List = RuntimeViewModel::ResourceList;
    RuntimeHarness model;
    model.engineUp();
    model.socketHeldBy(model.bridgePath());
    model->setHasCheckedBridgeIdentity(true);
    model.transport->answer("GET /containers/json?all=1",
                            Reply::json(200, R"([{"Id":"c1","Names":["/web"],"State":"exited"}])"));
    model.transport->answer("GET /volumes", Reply::json(200, R"({"Volumes":[{"Name":"data"}]})"));
    // The refresh's health request waits until the test answers it.
    model.transport->stopAnswering("GET /version");
    model->setStacks({ComposeStack(Uuid::random(), "shop", "/srv/shop/compose.yaml")});
    model.compose->answer("status shop", R"({"Service":"web","State":"exited"})");
    model->setRuntimeState(RuntimeState::offline(RuntimeState::genericFailure));

    std::optional<std::set<List>> unreadWhenUp;
    QObject::connect(model.model.get(), &RuntimeViewModel::runtimeStateChanged, [&] {
        if (!unreadWhenUp && model->runtimeState().isHealthy()) {
            unreadWhenUp = model->unreadLists();
        }
    });
    auto probe = model->probeRuntime();
    ASSERT_EQ(model.transport->waitForHeld(), "GET /version");
    ASSERT_TRUE(test::runUntil(
        [&] { return model->unreadLists().empty() && !model->stackStatuses().empty(); }));
    EXPECT_EQ(unreadWhenUp, (std::set<List>{List::images, List::containers, List::volumes,
                                            List::networks, List::stackStatuses}))
        << "no screen sees the runtime up with a list it has not read";
    EXPECT_EQ(model->containers().size(), 1u);
    EXPECT_EQ(model->volumes().size(), 1u);
    ASSERT_EQ(model->stackStatuses().size(), 1u);
    ASSERT_EQ(model->stackStatuses().begin()->second.size(), 1u);
    EXPECT_EQ(model->stackStatuses().begin()->second.front().state, "exited");
    EXPECT_FALSE(model->snapshot()) << "all before the health answer";

    model.transport->release(Reply::json(200, R"({"Version":"5.0","ApiVersion":"1.41"})"));
    model.transport->answer("GET /version",
                            Reply::json(200, R"({"Version":"5.0","ApiVersion":"1.41"})"));
    model.settle();
    EXPECT_TRUE(probe.isReady());
    EXPECT_TRUE(model->snapshot());
    EXPECT_TRUE(model->unreadLists().empty());

    // Healthy to healthy is no coming up: nothing is marked again.
    ASSERT_TRUE(test::finish(model->probeRuntime()));
    EXPECT_TRUE(model->unreadLists().empty());
}

// A busy machine lets the health request time out while the engine still holds its images: the
// refresh clears the lists, and from then on an empty list is unknown, not "none", until it is
// read again. That holds while the refresh still runs its diagnostics (the state is still up),
// once the runtime reads as down, and when the state stays up (storage missing), in which case
// the lists are read again at once rather than left empty.
TEST(RuntimeMonitorTest, ListsClearedByAFailedHealthRequestAreUnreadUntilReadAgain) {
    using List = RuntimeViewModel::ResourceList;
    const std::set<List> every{List::images, List::containers, List::volumes, List::networks,
                               List::stackStatuses};
    const std::string sevenImages = R"([{"Id":"i1"},{"Id":"i2"},{"Id":"i3"},{"Id":"i4"},
        {"Id":"i5"},{"Id":"i6"},{"Id":"i7"}])";
    for (const bool storageMissing : {false, true}) {
        SCOPED_TRACE(storageMissing ? "storage missing" : "storage in place");
        RuntimeHarness model;
        model.engineUp();
        model.transport->answer("GET /images/json", Reply::json(200, sevenImages));
        const std::string root = (model.home / "storage").string();
        if (!storageMissing) {
            std::filesystem::create_directories(root);
        }
        model.commands.setScript([&](const std::string&, const std::vector<std::string>& args) {
            if (args == std::vector<std::string>{"system", "status"}) {
                return statusOutput(root);
            }
            return ProcessRunner::Result{};
        });
        model->setRuntimeState(RuntimeState::running());
        model->setImages(std::vector<DockerImageSummary>(7));
        model.transport->answer("GET /version", Reply::failure(UnixSocketError::timedOut()));

        std::optional<std::set<List>> unreadWhenCleared;
        QObject::connect(model.model.get(), &RuntimeViewModel::imagesChanged, [&] {
            if (!unreadWhenCleared && model->images().empty()) {
                unreadWhenCleared = model->unreadLists();
            }
        });
        ASSERT_TRUE(test::finish(model->refresh()));
        EXPECT_EQ(unreadWhenCleared, every) << "the state is still up while the lists are empty";
        if (!storageMissing) {
            EXPECT_EQ(model->runtimeState().kind(), RuntimeState::Kind::offline);
            EXPECT_EQ(model->unreadLists(), every);
            // The engine answers again: the lists are read and known once more.
            model.transport->answer("GET /version",
                                    Reply::json(200, R"({"Version":"5.0","ApiVersion":"1.41"})"));
            model.socketHeldBy(model.bridgePath());
            model->setHasCheckedBridgeIdentity(true);
        } else {
            EXPECT_EQ(model->runtimeState(), RuntimeState::detached(root));
        }
        ASSERT_TRUE(test::finish(model->probeRuntime()));
        model.settle();
        EXPECT_TRUE(model->runtimeState().isHealthy());
        EXPECT_TRUE(model->unreadLists().empty());
        EXPECT_EQ(model->images().size(), 7u);
    }
}

TEST(RuntimeMonitorTest, RoutesAreReadOnlyForNetworksThatPublishPorts) {
    RuntimeHarness model;
    model.engineUp();
    model.socketHeldBy(model.bridgePath());
    model->setRuntimeState(RuntimeState::running());
    ASSERT_TRUE(test::finish(model->probeRuntime()));
    EXPECT_EQ(model.shell.routeReads(), 0) << "nothing publishes a port";

    model.transport->answer("GET /containers/json?all=1",
                            Reply::json(200, R"([{"Id":"c1","Names":["/web"],"State":"running",
            "Ports":[{"PrivatePort":80,"PublicPort":8080,"Type":"tcp"}],
            "NetworkSettings":{"Networks":{"front":{}}}}])"));
    model.transport->answer("GET /networks", Reply::json(200, R"([{"Name":"front","Id":"n1",
                "IPAM":{"Config":[{"Subnet":"10.89.0.0/24","Gateway":"10.89.0.1"}]}}])"));
    model.shell.setRoutes("default 192.168.1.1 UGS eth0\n");
    ASSERT_TRUE(test::finish(model->probeRuntime()));
    EXPECT_EQ(model.shell.routeReads(), 1);
    EXPECT_EQ(model->runtimeState().kind(), RuntimeState::Kind::degraded);

    model.shell.setRoutes("10.89/24 link#1 U podman1\n");
    ASSERT_TRUE(test::finish(model->probeRuntime()));
    EXPECT_EQ(model->runtimeState(), RuntimeState::running());
}

TEST(MonitorLoopTest, OneLoopThatPausesAfterEachCycleAndExpiresNotices) {
    RuntimeHarness model;
    model.engineUp();
    model.socketHeldBy(model.bridgePath());
    model->setRuntimeState(RuntimeState::running());
    model->setHasCheckedBridgeIdentity(true);

    model->startMonitoring(3s);
    model->startMonitoring(3s);
    model.settle();
    EXPECT_EQ(model.sleeper.pending(), 1u) << "one loop";
    EXPECT_EQ(model.sleeper.nextDuration(), 3s);
    EXPECT_TRUE(model->monitorTask());
    EXPECT_EQ(model->activeDockerContext(), "default") << "the context status is read each cycle";

    model->setServiceMessage("notice");
    model.clock.advance(4s);
    ASSERT_TRUE(model.step());
    EXPECT_EQ(model->serviceMessage(), "notice") << "4 seconds old";
    model.clock.advance(1s);
    ASSERT_TRUE(model.step());
    EXPECT_FALSE(model->serviceMessage()) << "5 seconds old";

    model->stopMonitoring();
    EXPECT_FALSE(model->monitorTask());
    model.settle();
    EXPECT_EQ(model.sleeper.pending(), 0u) << "the pause ended at once";
    const auto requests = model.transport->requests().size();
    model.settle();
    EXPECT_EQ(model.transport->requests().size(), requests) << "no further cycle";

    model->startMonitoring(3s);
    model.settle();
    EXPECT_EQ(model.sleeper.pending(), 1u) << "a new loop";
    model->stopMonitoring();
}

} // namespace
} // namespace tidewell
