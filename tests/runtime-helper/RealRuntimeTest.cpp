// The staged bundle with the Linux stand-ins, for real: the helper starts the container system
// (a podman service with its own storage under a temporary HOME), the bridge relays the default
// socket to it, and the `docker` CLI runs a container through that socket. Everything it starts
// is stopped again, whatever the outcome.
#include "RuntimeHelperSupport.h"
#include "core/api/DockerAPIClient.h"
#include "core/runtime/BridgeOwnerProbe.h"
#include "core/runtime/BridgeOwnership.h"
#include "core/runtime/ProcessTable.h"
#include "core/runtime/RuntimeProcessConfiguration.h"
#include "core/runtime/RuntimeTools.h"
#include "runtime-helper/TidewellRuntime.h"
#include "support/BundledBridgeLock.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Mode = ProcessRunner::OutputMode;

class RealRuntimeTest : public ::testing::Test {
protected:
    BundledBridgeLock bridgeLock;
    TemporaryDirectory home{"twr"};
    std::string socket = (home / ".socktainer/container.sock").string();

    ProcessRunner::Environment environment() const { return privateHomeEnvironment(home, socket); }

    // The process that holds our socket, when it runs the bundle's bridge. lsof and ps run
    // without a limit: this is the test's own look, and a loaded machine may slow them.
    std::optional<pid_t> ourBridge() const {
        const auto lsof = ProcessRunner::run(
            std::string(RuntimeTools::lsofPath), RuntimeTools::lsofArguments(socket),
            Mode::capture(false), std::nullopt, std::nullopt, 0.5s);
        const auto ps =
            ProcessRunner::run(std::string(RuntimeTools::psPath), RuntimeTools::psArguments(),
                               Mode::capture(false), std::nullopt, std::nullopt, 0.5s);
        const auto holder =
            BridgeOwnership::holder(BridgeOwnership::entriesNaming(lsof.output, socket));
        if (BridgeOwnership::isOurs(holder, ProcessTable::pids(bundledBridge, ps.output))) {
            return *holder;
        }
        return std::nullopt;
    }

    // Ends the bridge (whatever holds our private socket is ours to end) and the container
    // system, then removes every container and mount of its storage root so the temporary
    // folder can go. Runs before the helper's thread is joined, so a failed check never hangs
    // the test.
    void stopRuntime() const {
        const auto lsof = ProcessRunner::run(std::string(RuntimeTools::lsofPath),
                                             RuntimeTools::lsofArguments(socket),
                                             Mode::capture(false), std::nullopt, 120s, 0.5s);
        if (auto holder =
                BridgeOwnership::holder(BridgeOwnership::entriesNaming(lsof.output, socket));
            holder && *holder != ::getpid()) {
            ::kill(*holder, SIGTERM);
        }
        ProcessRunner::run(containerTool, {"system", "stop"}, Mode::discard(), environment(), 120s,
                           0.5s);
        stopEngineOfRoot(home / ".tidewell-container", environment());
    }

    struct StopOnExit {
        const RealRuntimeTest& test;
        ~StopOnExit() { test.stopRuntime(); }
    };
};

TEST_F(RealRuntimeTest, BundleBringsTheEngineUpAndDockerRunsThroughTheBridge) {
    Background helper(helperProgram, environment());
    StopOnExit stop{*this};
    DockerAPIClient client(socket, DockerRetryPolicy(1, 0ns));
    const bool up = eventually(
        [&] {
            try {
                return client.ping();
            } catch (const std::exception&) {
                return false;
            }
        },
        200s);
    const auto log = [&] { return slurp(home / "Library/Logs/Tidewell/runtime.log"); };
    ASSERT_TRUE(up) << log();

    const auto run = runDocker({"run", "--rm", "--network", "none", "localhost/busybox:latest",
                                "echo", "hello through the bridge"},
                               environment());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "hello through the bridge\n");

    // The socket is held by the bundle's own bridge, by the ownership rules and real lsof and ps.
    // Without it the helper's second run below would start a bridge of its own and wait on it.
    PatientRunner patient;
    ASSERT_TRUE(ourBridge().has_value()) << log();
    EXPECT_TRUE(ourBridgeHoldsSocket(bundledBridge, socket, patient.function()));
    EXPECT_FALSE(ourBridgeHoldsSocket(testBridge, socket, patient.function()));

    // The container system reports itself running, with its storage root.
    const auto status = ProcessRunner::run(containerTool, {"system", "status"}, Mode::capture(true),
                                           environment(), 120s, 0.5s);
    EXPECT_NE(status.output.find("apiserver is running"), std::string::npos);
    EXPECT_NE(status.output.find("appRoot      " + (home / ".tidewell-container").string()),
              std::string::npos);

    // A second run of the helper's steps finds our bridge answering and adopts it. It runs here,
    // as the helper would with this environment, so that real lsof and ps are not held to their
    // diagnostic limit on a loaded machine.
    {
        ScopedEnvironment scoped(environment());
        const auto configuration = RuntimeProcessConfiguration::make(
            bundledBridge, socket, RuntimeProcessConfiguration::bundledInstallRoot(helperProgram),
            currentEnvironment());
        CapturedOutput output(home / "second-run");
        EXPECT_EQ(TidewellRuntime::runConfigured(
                      configuration, [](std::chrono::seconds) {}, patient.function()),
                  0);
        const auto text = output.text();
        EXPECT_NE(text.find("Docker bridge already listening on " + socket + "; adopting it."),
                  std::string::npos)
            << text;
    }

    // Ending the bridge ends the first helper with its error line.
    const auto bridge = ourBridge();
    ASSERT_TRUE(bridge.has_value());
    ::kill(*bridge, SIGTERM);
    EXPECT_EQ(helper.join(), 1);
    EXPECT_NE(log().find("TidewellRuntime: " + bundledBridge + " exited with status 15"),
              std::string::npos);
}

} // namespace
} // namespace tidewell
