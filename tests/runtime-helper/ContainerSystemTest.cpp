// The bundle's `container` tool for real: a podman service with its storage under a temporary
// HOME, driven with the real `docker` CLI. Everything it starts is removed again, whatever the
// outcome.
#include "RuntimeHelperSupport.h"
#include "support/BundledBridgeLock.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Mode = ProcessRunner::OutputMode;

class ContainerSystemTest : public ::testing::Test {
protected:
    // The container system's services share podman's default network, and with it the firewall
    // chains and the bridge device, with the bundle's runtime that other tests run: one at a time.
    BundledBridgeLock bridgeLock;
    TemporaryDirectory home{"twc"};
    std::filesystem::path root = home / ".tidewell-container";
    std::string engineSocket = (root / "engine.sock").string();

    ~ContainerSystemTest() override { stopEngineOfRoot(root, environment()); }

    ProcessRunner::Environment environment() const {
        auto values = privateHomeEnvironment(home, engineSocket);
        values["TIDEWELL_CONTAINER_ROOT"] = root.string();
        return values;
    }

    // The storage root's permission bits.
    std::filesystem::perms rootMode() const {
        return std::filesystem::status(root).permissions() & std::filesystem::perms::mask;
    }

    ProcessRunner::Result system(const std::string& command) const {
        return ProcessRunner::run(containerTool, {"system", command}, Mode::capture(true),
                                  environment(), ProcessRunner::lifecycleTimeout, 0.5s);
    }

    ProcessRunner::Result docker(const std::vector<std::string>& arguments) const {
        return runDocker(arguments, environment());
    }

    // The processes serving this root's socket, by their command lines.
    std::vector<std::int32_t> services() const {
        const auto ps = ProcessRunner::run("/bin/ps", {"-A", "-ww", "-o", "pid=,command="},
                                           Mode::capture(false), std::nullopt, 120s, 0.5s);
        std::vector<std::int32_t> out;
        std::istringstream lines(ps.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.ends_with("podman system service --time=0 unix://" + engineSocket)) {
                out.push_back(std::stoi(line));
            }
        }
        return out;
    }
};

// A restart is a stop and a start: the user's containers, volumes and images all survive it, and
// a container that ran is stopped, not removed.
TEST_F(ContainerSystemTest, StopAndStartKeepContainersVolumesAndImages) {
    ASSERT_EQ(system("start").status, 0) << slurp(root / "service.log");
    EXPECT_EQ(rootMode(), std::filesystem::perms::owner_all) << "only this user enters the root";
    ASSERT_EQ(docker({"create", "--name", "made", "--network", "none", "localhost/busybox:latest",
                      "true"})
                  .status,
              0);
    const auto started =
        docker({"run", "-d", "--name", "running", "--network", "none", "localhost/busybox:latest",
                "sh", "-c", "trap 'exit 0' TERM; sleep 1000 & wait"});
    ASSERT_EQ(started.status, 0) << started.output;
    ASSERT_EQ(docker({"volume", "create", "kept"}).status, 0);

    const auto stopped = system("stop");
    EXPECT_EQ(stopped, (ProcessRunner::Result{0, "container system stopped\n"}));
    EXPECT_TRUE(services().empty());
    EXPECT_FALSE(std::filesystem::exists(engineSocket));
    EXPECT_EQ(system("status").status, 1);

    ASSERT_EQ(system("start").status, 0) << slurp(root / "service.log");
    EXPECT_EQ(docker({"ps", "-a", "--format", "{{.Names}} {{.State}}", "--filter", "name=made"}),
              (ProcessRunner::Result{0, "made created\n"}));
    EXPECT_EQ(docker({"ps", "-a", "--format", "{{.Names}} {{.State}}", "--filter", "name=running"}),
              (ProcessRunner::Result{0, "running exited\n"}));
    EXPECT_EQ(docker({"volume", "ls", "--format", "{{.Name}}"}),
              (ProcessRunner::Result{0, "kept\n"}));
    EXPECT_EQ(docker({"image", "ls", "--format", "{{.Repository}}:{{.Tag}}"}),
              (ProcessRunner::Result{0, "localhost/busybox:latest\n"}));

    // The stopped container starts again.
    EXPECT_EQ(docker({"start", "running"}).status, 0);
    EXPECT_EQ(system("stop").status, 0);
}

// Two starts at once on a cold root make one service; a stop ends every service of the root,
// even one whose pid was never recorded.
TEST_F(ContainerSystemTest, ConcurrentStartsMakeOneServiceAndStopEndsIt) {
    ProcessRunner::Result first;
    ProcessRunner::Result second;
    {
        std::thread other([&] { second = system("start"); });
        first = system("start");
        other.join();
    }
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(second.status, 0) << second.output;
    const auto output = first.output + second.output;
    EXPECT_NE(output.find("container system already running"), std::string::npos) << output;
    EXPECT_EQ(services().size(), 1u);
    EXPECT_EQ(system("status").status, 0);

    std::filesystem::remove(root / "service.pid");
    EXPECT_EQ(system("stop").status, 0);
    EXPECT_TRUE(services().empty());
    EXPECT_FALSE(std::filesystem::exists(engineSocket));
}

// A storage root whose name holds quotes and spaces serves as any other: the
// service's configuration names it exactly (the images land in it), a root this tool made before
// it was private becomes private, and the seeded image runs without a command of its own.
TEST_F(ContainerSystemTest, StartsOnAnOddlyNamedRootAndSeedsARunnableImage) {
    root = home / "data \"quoted\" here";
    engineSocket = (root / "engine.sock").string();
    std::filesystem::create_directories(root);
    { std::ofstream lock(root / "lifecycle.lock"); }
    std::filesystem::permissions(root, std::filesystem::perms(0755));

    ASSERT_EQ(system("start").status, 0) << slurp(root / "service.log");
    EXPECT_EQ(rootMode(), std::filesystem::perms::owner_all);
    EXPECT_TRUE(std::filesystem::is_directory(root / "storage/overlay-images"));
    EXPECT_EQ(docker({"image", "inspect", "--format", "{{json .Config.Cmd}}",
                      "localhost/busybox:latest"}),
              (ProcessRunner::Result{0, "[\"sh\"]\n"}));
    const auto run = docker({"run", "--rm", "--network", "none", "localhost/busybox:latest"});
    EXPECT_EQ(run.status, 0) << run.output << "\nservice log:\n" << slurp(root / "service.log");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(system("stop").status, 0);
}

// A root the overlay storage, the service's address or the container runtime cannot use is
// refused before anything starts, with a message naming it.
TEST_F(ContainerSystemTest, RefusesARootTheStorageCannotUse) {
    for (const std::string name : {"back\\slash", "com,ma", "co:lon", "new\nline", "caf\u00e9"}) {
        SCOPED_TRACE(name);
        root = home / name;
        engineSocket = (root / "engine.sock").string();
        EXPECT_EQ(system("start"),
                  (ProcessRunner::Result{
                      1, "container: the storage root " + root.string() +
                             " cannot be used: it holds a backslash, a comma, a colon, a control "
                             "character or a character outside ASCII; set TIDEWELL_CONTAINER_ROOT "
                             "to another folder\n"}));
        EXPECT_FALSE(std::filesystem::exists(root));
    }
    EXPECT_TRUE(services().empty());
}

} // namespace
} // namespace tidewell
