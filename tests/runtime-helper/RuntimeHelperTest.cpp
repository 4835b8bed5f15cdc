#include "RuntimeHelperSupport.h"
#include "core/runtime/RuntimeProcessConfiguration.h"
#include "core/runtime/RuntimeProcessError.h"
#include "core/runtime/RuntimeTools.h"
#include "runtime-helper/TidewellRuntime.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

namespace tidewell {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// A socket file that nobody listens on any more.
void leaveStaleSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// Another program's socket: it takes every connection and hangs up at once, answering nothing.
class HangingUpListener {
public:
    explicit HangingUpListener(const std::string& path)
        : listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 16), 0);
        thread_ = std::thread([this] {
            for (;;) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    ::close(client);
                } else if (stopping_) {
                    return;
                }
            }
        });
    }
    ~HangingUpListener() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    HangingUpListener(const HangingUpListener&) = delete;
    HangingUpListener& operator=(const HangingUpListener&) = delete;

private:
    int listener_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Another program's socket whose queue is full: it listens with the least backlog and has not
// taken the connections already waiting, so a connection that does not wait is refused with
// EAGAIN rather than ECONNREFUSED.
class FullQueueListener {
public:
    explicit FullQueueListener(const std::string& path)
        : listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 0), 0);
        for (int attempt = 0; attempt < 64; ++attempt) {
            const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                waiting_.push_back(client);
                continue;
            }
            const int error = errno;
            ::close(client);
            EXPECT_EQ(error, EAGAIN) << "a connection the full queue has no room for";
            return;
        }
        ADD_FAILURE() << "the queue never filled";
    }
    ~FullQueueListener() {
        for (const int client : waiting_) {
            ::close(client);
        }
        ::close(listener_);
    }
    FullQueueListener(const FullQueueListener&) = delete;
    FullQueueListener& operator=(const FullQueueListener&) = delete;

    // Takes one waiting connection, which leaves room in the queue for one more.
    bool acceptOne() const {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            return false;
        }
        ::close(client);
        return true;
    }

private:
    int listener_;
    std::vector<int> waiting_;
};

class RuntimeHelperTest : public ::testing::Test {
protected:
    TemporaryDirectory home{"twh"};
    std::string socket = (home / ".socktainer/container.sock").string();

    ProcessRunner::Environment environment(const ProcessRunner::Environment& extra = {}) const {
        ProcessRunner::Environment env{{"HOME", home.path().string()},
                                       {"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"},
                                       {"TIDEWELL_CONTAINER_PATH", containerFixture},
                                       {"TIDEWELL_SOCKTAINER_PATH", testBridge}};
        for (const auto& [name, value] : extra) {
            env[name] = value;
        }
        return env;
    }

    // Runs the staged helper to its end; its exit status.
    int runHelper(const ProcessRunner::Environment& extra = {}) const {
        return ProcessRunner::run(helperProgram, {}, ProcessRunner::OutputMode::discard(),
                                  environment(extra), 60s, ProcessRunner::standardGracePeriod)
            .status;
    }

    std::string log() const { return slurp(home / "Library/Logs/Tidewell/runtime.log"); }

    // The log after its header line, which must come first.
    std::string logBody() const {
        const auto text = log();
        const auto end = text.find('\n');
        EXPECT_NE(end, std::string::npos);
        const auto header = text.substr(0, end);
        EXPECT_TRUE(header.starts_with("--- TidewellRuntime started ") &&
                    header.ends_with("Z ---") && header.size() == 52)
            << header;
        return text.substr(end + 1);
    }

    pid_t bridgePid() const { return std::stoi(slurp(home / "bridge.pid")); }

    std::string bridgeLine(const std::string& level = "notice") const {
        return "test bridge: args=--no-check-compatibility --no-docker-context LOG_LEVEL=" + level +
               "\n";
    }
};

TEST_F(RuntimeHelperTest, HeaderLineFormat) {
    using namespace std::chrono;
    const auto moment = sys_days{2026y / March / 1} + 9h + 15min + 2s + 700ms;
    EXPECT_EQ(TidewellRuntime::headerLine(moment),
              "--- TidewellRuntime started 2026-03-01T09:15:02Z ---");
}

TEST_F(RuntimeHelperTest, VersionCheckRefusesOtherVersions) {
    EXPECT_EQ(runHelper({{"FIXTURE_VERSION", "container CLI version 1.3.0"}}), 1);
    EXPECT_EQ(logBody(), "TidewellRuntime: unsupported Apple Container version: container CLI "
                         "version 1.3.0\n\n");
    EXPECT_EQ(slurp(home / "container-calls"), "--version\n") << "nothing is started";
    const auto logFile = home / "Library/Logs/Tidewell/runtime.log";
    const auto mode = [&] { return std::filesystem::status(logFile).permissions(); };
    EXPECT_EQ(mode(), std::filesystem::perms(0600)) << "the log is the user's alone";

    // A second run appends its own header, and makes a log left readable to others private; the
    // test is a plain substring test.
    std::filesystem::permissions(logFile, std::filesystem::perms(0644));
    EXPECT_EQ(runHelper({{"FIXTURE_VERSION", "container 1.2.20"}, {"TEST_BRIDGE_MODE", "exit"}}),
              0);
    const auto text = log();
    EXPECT_NE(text.find("unsupported"), std::string::npos);
    EXPECT_NE(text.find("--- TidewellRuntime started "), text.rfind("--- TidewellRuntime started "))
        << "each run writes its own header";
    EXPECT_TRUE(text.ends_with(bridgeLine())) << text;
    EXPECT_EQ(mode(), std::filesystem::perms(0600));
}

TEST_F(RuntimeHelperTest, FailingStepsWriteOneErrorLine) {
    struct Case {
        ProcessRunner::Environment extra;
        std::string tail;
    };
    const std::vector<Case> cases{
        {{{"FIXTURE_VERSION_STATUS", "2"}}, containerFixture + " exited with status 2\n"},
        {{{"FIXTURE_START_STATUS", "5"}},
         "fixture: system start\nTidewellRuntime: " + containerFixture + " exited with status 5\n"},
        {{{"TIDEWELL_CONTAINER_PATH", "/nonexistent/container"}},
         "Could not launch /nonexistent/container: No such file or directory\n"},
        {{{"TIDEWELL_SOCKTAINER_PATH", ""}}, "Could not launch : No such file or directory\n"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(home / "Library/Logs/Tidewell/runtime.log");
        EXPECT_EQ(runHelper(c.extra), 1);
        const auto body = logBody();
        EXPECT_TRUE(body.ends_with(c.tail)) << body;
        EXPECT_NE(body.find("TidewellRuntime: "), std::string::npos);
    }
}

TEST_F(RuntimeHelperTest, StaleSocketFileIsRemovedAndTheBridgeRuns) {
    std::filesystem::create_directories(home / ".socktainer");
    leaveStaleSocket(socket);
    EXPECT_EQ(runHelper({{"TEST_BRIDGE_MODE", "exit"}, {"FIXTURE_RUNNING_FROM", "1"}}), 0);
    EXPECT_EQ(logBody(),
              "fixture: system start\nRemoved stale socket " + socket + ".\n" + bridgeLine());
    EXPECT_EQ(slurp(home / "container-calls"), "--version\nsystem start\nsystem status\n");

    // No socket file at all: no removal line.
    std::filesystem::remove(home / "Library/Logs/Tidewell/runtime.log");
    EXPECT_EQ(runHelper({{"TEST_BRIDGE_MODE", "exit"}, {"LOG_LEVEL", "debug"}}), 0);
    EXPECT_EQ(logBody(), "fixture: system start\n" + bridgeLine("debug"));
}

TEST_F(RuntimeHelperTest, FolderAtTheSocketPathIsNeverRemoved) {
    std::filesystem::create_directories(home / ".socktainer/container.sock/keep");
    std::ofstream(home / ".socktainer/container.sock/keep/data") << "precious";
    EXPECT_EQ(runHelper({{"TEST_BRIDGE_MODE", "exit"}}), 1);
    EXPECT_EQ(slurp(home / ".socktainer/container.sock/keep/data"), "precious");
    EXPECT_EQ(logBody(), "fixture: system start\nLeft " + socket +
                             " in place: it is a folder, not a stale socket.\n" + bridgeLine() +
                             "test bridge: cannot listen on " + socket +
                             ": Address already in use\nTidewellRuntime: " + testBridge +
                             " exited with status 3\n");
}

TEST_F(RuntimeHelperTest, AFileThatIsNotASocketIsNeverRemoved) {
    std::filesystem::create_directories(home / ".socktainer");
    std::ofstream(home / "data") << "precious";
    const std::vector<std::pair<std::string, std::function<void()>>> cases{
        {"a regular file", [&] { std::ofstream(socket) << "precious"; }},
        {"a link to one", [&] { std::filesystem::create_symlink(home / "data", socket); }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        std::filesystem::remove(socket);
        std::filesystem::remove(home / "Library/Logs/Tidewell/runtime.log");
        make();
        EXPECT_EQ(runHelper({{"TEST_BRIDGE_MODE", "exit"}}), 1);
        EXPECT_EQ(slurp(socket), "precious");
        EXPECT_EQ(logBody(), "fixture: system start\nLeft " + socket +
                                 " in place: it is not a socket.\n" + bridgeLine() +
                                 "test bridge: cannot listen on " + socket +
                                 ": Address already in use\nTidewellRuntime: " + testBridge +
                                 " exited with status 3\n");
    }
}

// Another program's socket that takes connections but does not answer a ping, or whose queue is
// full so that it takes none just now: that program keeps its socket, as a foreign bridge does,
// and no bridge of ours is started over it.
TEST_F(RuntimeHelperTest, ALiveSocketThatDoesNotAnswerKeepsItsHolder) {
    std::filesystem::create_directories(home / ".socktainer");
    const auto keepsItsHolder = [&](const std::function<bool()>& stillListens) {
        EXPECT_EQ(runHelper({{"TEST_BRIDGE_MODE", "exit"}}), 0);
        EXPECT_EQ(logBody(), "fixture: system start\nDocker bridge on " + socket +
                                 " is not the one this build ships (" + testBridge +
                                 " is not running). Lifecycle calls may hang. Stop the other "
                                 "bridge, then start the runtime again.\n");
        EXPECT_TRUE(stillListens()) << "the other program still listens under its name";
        EXPECT_FALSE(std::filesystem::exists(home / "bridge.pid")) << "no bridge was started";
        std::filesystem::remove(home / "Library/Logs/Tidewell/runtime.log");
        std::filesystem::remove(socket);
    };
    {
        SCOPED_TRACE("a socket that hangs up at once");
        const HangingUpListener other(socket);
        keepsItsHolder([&] { return accepts(socket); });
    }
    {
        SCOPED_TRACE("a socket whose queue is full");
        const FullQueueListener other(socket);
        keepsItsHolder([&] { return other.acceptOne() && accepts(socket); });
    }
}

// A socket folder that is a link, or that belongs to another user, lets that user move our socket
// aside and put theirs in its place: no socket in it is trusted, removed or served.
TEST_F(RuntimeHelperTest, ASocketFolderNotOfThisUsersOwnIsRefused) {
    const auto folder = home / ".socktainer";
    const auto elsewhere = home / "elsewhere";
    const std::vector<std::tuple<std::string, std::function<void()>, std::string>> cases{
        {"a link",
         [&] {
             std::filesystem::create_directories(elsewhere);
             std::filesystem::create_directory_symlink(elsewhere, folder);
         },
         "is a symbolic link"},
        {"another user's folder",
         [&] {
             std::filesystem::create_directories(folder);
             // Tests run as root: the folder is handed to nobody.
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         },
         "belongs to another user"},
    };
    for (const auto& [what, make, reason] : cases) {
        SCOPED_TRACE(what);
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(elsewhere);
        std::filesystem::remove(home / "Library/Logs/Tidewell/runtime.log");
        make();
        leaveStaleSocket(socket);
        EXPECT_EQ(runHelper({{"TEST_BRIDGE_MODE", "exit"}}), 1);
        EXPECT_EQ(logBody(), "fixture: system start\nTidewellRuntime: the Docker socket's folder " +
                                 folder.string() + " " + reason +
                                 "; it must be a folder of this user's own\n");
        EXPECT_EQ(std::filesystem::symlink_status(socket).type(),
                  std::filesystem::file_type::socket)
            << "the socket in it is left alone";
        EXPECT_FALSE(std::filesystem::exists(home / "bridge.pid")) << "no bridge was started";
    }
}

// Started with some of 0, 1 and 2 closed, the log's descriptor takes a closed number; the helper
// must keep it open, and its children must still write to the log.
TEST_F(RuntimeHelperTest, StartedWithStandardStreamsClosedStillLogsEverything) {
    for (const std::string closing : {">&-", "2>&-", ">&- 2>&-", "<&- >&-"}) {
        std::filesystem::remove(home / "Library/Logs/Tidewell/runtime.log");
        const auto result = ProcessRunner::run(
            "/bin/sh", {"-c", "exec \"$0\" " + closing, helperProgram},
            ProcessRunner::OutputMode::discard(), environment({{"TEST_BRIDGE_MODE", "exit"}}), 60s,
            ProcessRunner::standardGracePeriod);
        EXPECT_EQ(result.status, 0) << closing;
        EXPECT_EQ(logBody(), "fixture: system start\n" + bridgeLine()) << closing;
    }
}

TEST_F(RuntimeHelperTest, BridgeEndedBySigtermIsAnErrorWithStatus15) {
    Background helper(helperProgram, environment());
    BridgeGuard guard(home / "bridge.pid", {testBridge});
    ASSERT_TRUE(eventually([&] { return accepts(socket); })) << log();
    ::kill(bridgePid(), SIGTERM);
    EXPECT_EQ(helper.join(), 1);
    EXPECT_EQ(logBody(), "fixture: system start\n" + bridgeLine() +
                             "TidewellRuntime: " + testBridge + " exited with status 15\n");
}

// The helper's steps run in this process with a runner that records each tool run's limit but
// does not hold real lsof and ps to it, so a loaded machine cannot turn "ours" into "foreign".
TEST_F(RuntimeHelperTest, AnsweringBridgeIsAdoptedWhenOursAndLeftAloneWhenForeign) {
    const auto foreignCopy = (home / "other-bridge").string();
    std::filesystem::copy_file(testBridge, foreignCopy);
    struct Case {
        std::string running;   // the program serving the socket
        std::string ourBridge; // the configuration's bridge
        std::string line;
    };
    const std::vector<Case> cases{
        {testBridge, testBridge,
         "Docker bridge already listening on " + socket + "; adopting it.\n"},
        {foreignCopy, testBridge,
         "Docker bridge on " + socket + " is not the one this build ships (" + testBridge +
             " is not running). Lifecycle calls may hang. Stop the other bridge, then start the "
             "runtime again.\n"},
        {testBridge, "",
         "Docker bridge on " + socket +
             " is not the one this build ships ( is not running). Lifecycle calls may hang. Stop "
             "the other bridge, then start the runtime again.\n"},
    };
    ScopedEnvironment scoped({{"HOME", home.path().string()}});
    for (const char* name : {"FIXTURE_VERSION", "FIXTURE_VERSION_STATUS", "FIXTURE_START_STATUS",
                             "FIXTURE_RUNNING_FROM", "FIXTURE_STATUS_STATUS"}) {
        ::unsetenv(name);
    }
    const auto diagnostic = ProcessRunner::diagnosticTimeout;
    for (const auto& c : cases) {
        std::filesystem::remove(home / "bridge.pid");
        std::filesystem::remove(socket);
        Background bridge(c.running, environment());
        BridgeGuard guard(home / "bridge.pid", {c.running});
        ASSERT_TRUE(eventually([&] { return accepts(socket); }));

        PatientRunner runner;
        const RuntimeProcessConfiguration configuration{containerFixture, c.ourBridge, socket,
                                                        "1.2.2", std::nullopt};
        CapturedOutput output(home / "output");
        const int status = TidewellRuntime::runConfigured(
            configuration, [](std::chrono::seconds) {}, runner.function());
        EXPECT_EQ(output.text(), "fixture: system start\n" + c.line);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(runner.calls,
                  (std::vector<PatientRunner::Call>{
                      {containerFixture, {"--version"}, diagnostic},
                      {containerFixture, {"system", "start"}, ProcessRunner::lifecycleTimeout},
                      {containerFixture, {"system", "status"}, diagnostic},
                      {"/usr/bin/lsof", RuntimeTools::lsofArguments(socket), diagnostic},
                      {"/bin/ps", RuntimeTools::psArguments(), diagnostic},
                  }));
        EXPECT_TRUE(accepts(socket)) << "the answering bridge is left in place";
        ::kill(bridgePid(), SIGKILL);
        EXPECT_EQ(bridge.join(), SIGKILL);
    }
}

// One slow answer from our own bridge, still running, must never get it replaced: the helper asks
// again and adopts it, keeping its socket. A replacement bridge would end at once here.
TEST_F(RuntimeHelperTest, OurBridgeAnsweringLateIsAdoptedNotReplaced) {
    ScopedEnvironment scoped({{"HOME", home.path().string()}, {"TEST_BRIDGE_MODE", "exit"}});
    for (const char* name : {"FIXTURE_VERSION", "FIXTURE_VERSION_STATUS", "FIXTURE_START_STATUS",
                             "FIXTURE_RUNNING_FROM", "FIXTURE_STATUS_STATUS"}) {
        ::unsetenv(name);
    }
    // Later than the ping's 5-second limit.
    Background bridge(testBridge, environment({{"TEST_BRIDGE_FIRST_DELAY", "7"}}));
    BridgeGuard guard(home / "bridge.pid", {testBridge});
    ASSERT_TRUE(eventually(
        [&] { return accepts(socket) && std::filesystem::exists(home / "bridge.pid"); }));
    const pid_t first = bridgePid();

    PatientRunner runner;
    const RuntimeProcessConfiguration configuration{containerFixture, testBridge, socket, "1.2.2",
                                                    std::nullopt};
    std::vector<std::chrono::seconds> sleeps;
    CapturedOutput output(home / "output");
    const int status = TidewellRuntime::runConfigured(
        configuration, [&](std::chrono::seconds delay) { sleeps.push_back(delay); },
        runner.function());
    EXPECT_EQ(output.text(), "fixture: system start\nDocker bridge on " + socket +
                                 " is ours but did not answer yet; waiting for it.\n"
                                 "Docker bridge already listening on " +
                                 socket + "; adopting it.\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sleeps, (std::vector<std::chrono::seconds>{1s}));
    EXPECT_EQ(bridgePid(), first) << "no second bridge was started";
    EXPECT_TRUE(accepts(socket)) << "the bridge keeps its socket";
    ::kill(first, SIGKILL);
    EXPECT_EQ(bridge.join(), SIGKILL);
}

TEST_F(RuntimeHelperTest, UnwritableLogLeavesOutputWhereItWas) {
    std::filesystem::create_directories(home / "Library");
    std::ofstream(home / "Library/Logs") << "a file where the folder should be";
    const auto result =
        ProcessRunner::run(helperProgram, {}, ProcessRunner::OutputMode::capture(true),
                           environment({{"FIXTURE_VERSION", "container 0.9"}}), 60s, 0.5s);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output,
              "TidewellRuntime: unsupported Apple Container version: container 0.9\n\n");
}

// The wait for the container system, driven with a fake sleep.
class ContainerSystemWaitTest : public ::testing::Test {
protected:
    TemporaryDirectory home{"tww"};
    std::vector<std::chrono::seconds> sleeps;
    TidewellRuntime::Sleep sleep = [this](std::chrono::seconds delay) { sleeps.push_back(delay); };

    void SetUp() override {
        ::setenv("HOME", home.path().c_str(), 1);
        for (const char* name : {"FIXTURE_RUNNING_FROM", "FIXTURE_STATUS_STATUS"}) {
            ::unsetenv(name);
        }
    }
};

TEST_F(ContainerSystemWaitTest, RunningOnTheThirdAttemptSleepsTwice) {
    ::setenv("FIXTURE_RUNNING_FROM", "3", 1);
    TidewellRuntime::waitForContainerSystem(containerFixture, sleep);
    EXPECT_EQ(sleeps, (std::vector<std::chrono::seconds>(2, 1s)));
}

TEST_F(ContainerSystemWaitTest, NeverRunningGivesUpAfterThirtyAttempts) {
    ::setenv("FIXTURE_RUNNING_FROM", "never", 1);
    try {
        TidewellRuntime::waitForContainerSystem(containerFixture, sleep);
        FAIL() << "expected notReady";
    } catch (const RuntimeProcessError& error) {
        EXPECT_EQ(error, RuntimeProcessError::notReady(containerFixture,
                                                       "apiserver is not running (call 30)\n"));
        EXPECT_EQ(error.message(), containerFixture +
                                       " did not report a running API server. Last status: "
                                       "apiserver is not running (call 30)\n");
    }
    EXPECT_EQ(sleeps.size(), 30u);

    // A status that fails every time leaves the last status empty, and so does a missing tool.
    sleeps.clear();
    ::setenv("FIXTURE_STATUS_STATUS", "1", 1);
    ::setenv("FIXTURE_RUNNING_FROM", "1", 1);
    EXPECT_THROW(
        {
            try {
                TidewellRuntime::waitForContainerSystem(containerFixture, sleep);
            } catch (const RuntimeProcessError& error) {
                EXPECT_EQ(error.statusOutput(), "");
                throw;
            }
        },
        RuntimeProcessError);
    EXPECT_THROW(TidewellRuntime::waitForContainerSystem("/nonexistent", sleep),
                 RuntimeProcessError);
    EXPECT_EQ(sleeps.size(), 60u);
}

// Every tool run of the helper's steps, through a runner that records what each was given and
// then runs it for real: the fixture tool, real lsof and ps, and the test bridge.
class HelperToolRunsTest : public ContainerSystemWaitTest {
protected:
    PatientRunner runner;
    std::string socket = (home / ".socktainer/container.sock").string();
    RuntimeProcessConfiguration configuration{containerFixture, testBridge, socket, "1.2.2",
                                              std::nullopt};

    void SetUp() override {
        ContainerSystemWaitTest::SetUp();
        for (const char* name : {"FIXTURE_VERSION", "FIXTURE_VERSION_STATUS",
                                 "FIXTURE_START_STATUS", "TIDEWELL_SOCKTAINER_PATH"}) {
            ::unsetenv(name);
        }
        ::setenv("TEST_BRIDGE_MODE", "exit", 1);
    }
    void TearDown() override { ::unsetenv("TEST_BRIDGE_MODE"); }
};

TEST_F(HelperToolRunsTest, EachToolRunGetsItsOwnLimit) {
    ::setenv("FIXTURE_RUNNING_FROM", "2", 1);
    EXPECT_EQ(TidewellRuntime::runConfigured(configuration, sleep, runner.function()), 0);
    const auto diagnostic = ProcessRunner::diagnosticTimeout;
    EXPECT_EQ(runner.calls,
              (std::vector<PatientRunner::Call>{
                  {containerFixture, {"--version"}, diagnostic},
                  {containerFixture, {"system", "start"}, ProcessRunner::lifecycleTimeout},
                  {containerFixture, {"system", "status"}, diagnostic},
                  {containerFixture, {"system", "status"}, diagnostic},
                  {"/usr/bin/lsof", RuntimeTools::lsofArguments(socket), diagnostic},
                  {"/bin/ps", RuntimeTools::psArguments(), diagnostic},
                  {testBridge, {"--no-check-compatibility", "--no-docker-context"}, std::nullopt},
              }));
    EXPECT_EQ(sleeps, (std::vector<std::chrono::seconds>{1s}));
}

TEST(TidewellRuntimeTest, BridgePathComesFromTheEnvironmentThenTheExecutable) {
    EXPECT_EQ(
        TidewellRuntime::socktainerPath({{"TIDEWELL_SOCKTAINER_PATH", ""}}, "/b/x", "a", "/w"), "");
    EXPECT_EQ(TidewellRuntime::socktainerPath({}, "/A/Contents/Helpers/TidewellRuntime", "x", "/w"),
              "/A/Contents/Helpers/socktainer");
    EXPECT_EQ(TidewellRuntime::socktainerPath({}, std::nullopt, "bin/TidewellRuntime", "/opt/x"),
              "/opt/x/bin/socktainer");
}

} // namespace
} // namespace tidewell
