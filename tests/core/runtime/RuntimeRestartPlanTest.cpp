#include "core/runtime/RuntimeRestartPlan.h"

#include "core/runtime/BridgeOwnerProbe.h"
#include "core/runtime/BridgeOwnership.h"
#include "core/runtime/ProcessTable.h"
#include "support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tidewell {
namespace {

using Step = RuntimeControlStep;

TEST(RuntimeRestartPlanTest, RestartAndStopSteps) {
    RuntimeProcessConfiguration configuration{"/c", "/b/socktainer", "/s", "1.2.2", std::nullopt};
    EXPECT_EQ(
        RuntimeRestartPlan::steps(configuration, false),
        (std::vector<Step>{Step::stopBridge("/b/socktainer"), Step::run("/c", {"system", "stop"}),
                           Step::run("/c", {"system", "start"}), Step::startBridge()}));
    configuration.containerInstallRoot = "/R";
    EXPECT_EQ(
        RuntimeRestartPlan::steps(configuration, true),
        (std::vector<Step>{Step::stopBridge("/b/socktainer"), Step::run("/c", {"system", "stop"}),
                           Step::run("/c", {"system", "start", "--install-root", "/R"}),
                           Step::kickstartAgent("com.tidewell.runtime")}));
    EXPECT_EQ(RuntimeRestartPlan::stopSteps(configuration),
              (std::vector<Step>{Step::stopBridge("/b/socktainer")}));
    EXPECT_EQ(Step::run("/c", {"system", "stop"}).rendering(), "run(/c, system, stop)");
}

TEST(ProcessTableTest, FindsTheProcessesOfOneProgram) {
    const std::string bridge = "/App/Contents/Helpers/socktainer";
    const std::string output = "  PID COMMAND\n"
                               "  4242 " +
                               bridge +
                               " --no-check-compatibility --no-docker-context\n"
                               "4243 " +
                               bridge +
                               "2 --other\n"
                               "4244 " +
                               bridge +
                               "\n"
                               "x45 " +
                               bridge +
                               "\n"
                               "4246\t" +
                               bridge +
                               "\n"
                               "+4247   " +
                               bridge +
                               "  \r\n"
                               "99999999999 " +
                               bridge +
                               "\n"
                               "4248 /bin/sh -c " +
                               bridge + "\n";
    EXPECT_EQ(ProcessTable::pids(bridge, output), (std::vector<std::int32_t>{4242, 4244, 4247}));
    EXPECT_TRUE(ProcessTable::pids("", output).empty());
    EXPECT_EQ(ProcessTable::decimalInt32("-2147483648"), INT32_MIN);
    EXPECT_EQ(ProcessTable::decimalInt32("2147483648"), std::nullopt);
    EXPECT_EQ(ProcessTable::decimalInt32("-"), std::nullopt);
}

TEST(BridgeOwnershipTest, HolderAndOwnership) {
    const std::string lsof = "p512\ncbridge\nn/Users/me/.socktainer/container.sock\n";
    EXPECT_EQ(BridgeOwnership::holder(lsof), 512);
    EXPECT_EQ(BridgeOwnership::holder("px\np77\n"), 77);
    EXPECT_EQ(BridgeOwnership::holder("cbridge\nn/s\n"), std::nullopt);
    EXPECT_EQ(BridgeOwnership::holder("p\n"), std::nullopt);
    EXPECT_EQ(BridgeOwnership::holder(""), std::nullopt);
    EXPECT_TRUE(BridgeOwnership::isOurs(512, {100, 512}));
    EXPECT_FALSE(BridgeOwnership::isOurs(512, {}));
    EXPECT_FALSE(BridgeOwnership::isOurs(std::nullopt, {0, 512}));
}

// Saved from Linux's lsof under load: another process's socket that shares the socket file's
// inode number was listed first, and reading the first entry took it for the holder.
TEST(BridgeOwnershipTest, OnlyEntriesThatNameTheSocketCount) {
    const std::string socket = "/tmp/tw-f1EoIu/bridge.sock";
    const std::string saved = "p22113\ncconmon\nn/proc/self/fd/12/attach type=SEQPACKET\n"
                              "p26282\ncsocktainer\nn" +
                              socket + " type=STREAM\n";
    EXPECT_EQ(BridgeOwnership::holder(BridgeOwnership::entriesNaming(saved, socket)), 26282);
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
        {"p512\ncbridge\nn" + socket + "\n", 512},
        {"p7\nn" + socket + "2\np8\nn" + socket + " type=STREAM\n", 8},
        {"p7\nn/tmp/other.sock\n", std::nullopt},
        {"p7\ncbridge\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, holder] : cases) {
        EXPECT_EQ(BridgeOwnership::holder(BridgeOwnership::entriesNaming(output, socket)), holder)
            << output;
    }
}

// Real lsof and ps: this test program holds a listening socket, so it is the socket's holder and
// its own command line names "our" program. The tools run without the diagnostic limit they ask
// for (a loaded machine can slow them past it, and a run cut short counts as "not ours"); that
// they ask for it is checked here too.
TEST(BridgeOwnershipTest, RealToolsTellWhoHoldsASocket) {
    testing::TemporaryDirectory folder;
    const auto socketPath = (folder / "bridge.sock").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    std::ifstream cmdline("/proc/self/cmdline");
    std::string argumentZero;
    std::getline(cmdline, argumentZero, '\0');

    std::vector<std::string> asked;
    std::string seen;
    const ProcessRunner::Function patient =
        [&](const std::string& tool, const std::vector<std::string>& arguments,
            ProcessRunner::OutputMode mode, const std::optional<ProcessRunner::Environment>& env,
            std::optional<ProcessRunner::Seconds> timeout, ProcessRunner::Seconds grace) {
            EXPECT_EQ(mode, ProcessRunner::OutputMode::capture(false));
            EXPECT_EQ(timeout, ProcessRunner::diagnosticTimeout);
            EXPECT_EQ(grace, ProcessRunner::standardGracePeriod);
            asked.push_back(tool);
            auto result = ProcessRunner::run(tool, arguments, mode, env, std::nullopt, grace);
            seen += tool + " exited " + std::to_string(result.status) + ":\n" + result.output;
            return result;
        };
    // One run of the suite under heavy load saw the tools miss the holder once; a real holder is
    // seen on a second look, a missing one never. What the tools printed goes into the failure
    // message, so that another miss can be told apart.
    const auto holds = [&](const std::string& bridge) {
        seen.clear();
        if (ourBridgeHoldsSocket(bridge, socketPath, patient)) {
            return true;
        }
        asked.resize(asked.size() - 2);
        return ourBridgeHoldsSocket(bridge, socketPath, patient);
    };
    EXPECT_TRUE(holds(argumentZero)) << seen;
    // Started from a terminal that exports its width, ps must still show whole command lines.
    ::setenv("COLUMNS", "20", 1);
    EXPECT_TRUE(holds(argumentZero)) << seen;
    ::unsetenv("COLUMNS");
    EXPECT_FALSE(ourBridgeHoldsSocket("/bin/sh", socketPath, patient));
    ::close(listener);
    EXPECT_FALSE(ourBridgeHoldsSocket(argumentZero, (folder / "nobody.sock").string(), patient));
    EXPECT_EQ(asked,
              (std::vector<std::string>{"/usr/bin/lsof", "/bin/ps", "/usr/bin/lsof", "/bin/ps",
                                        "/usr/bin/lsof", "/bin/ps", "/usr/bin/lsof", "/bin/ps"}));
}

} // namespace
} // namespace tidewell
