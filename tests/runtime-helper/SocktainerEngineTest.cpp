// The bundle's bridge in front of the real engine, driven by the real `docker` CLI: a container
// that reads its input while its output streams back, with everything passing through the bridge.
#include "BridgeProcess.h"
#include "core/api/DockerAPIClient.h"
#include "core/support/Sha256.h"
#include "support/BundledBridgeLock.h"
#include "support/RealEngine.h"

#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>

namespace tidewell {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// The digest of a whole file.
std::string digestOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    Sha256 digest;
    std::string chunk(1 << 20, '\0');
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        digest.update(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
    }
    const auto bytes = digest.finish();
    return hexLower(bytes.data(), bytes.size());
}

// Removes the named container when the test ends, after the bridge has gone: a stalled relay
// would hold the container's attach.
struct RemovedAtEnd {
    const DockerAPIClient& engine;
    const std::string& name;
    ~RemovedAtEnd() { RealEngine::removeContainer(engine, name); }
};

// 64 MiB piped through `docker run -i … cat` by way of the bridge come back unchanged: the
// container's output flows back while the CLI still sends, and the end of the input reaches the
// container, which then ends.
TEST(SocktainerEngineTest, PipesAStreamThroughAContainerBothWaysAtOnce) {
    BundledBridgeLock bridgeLock;
    TemporaryDirectory home{"twb"};
    const std::string socket = (home / ".socktainer/container.sock").string();
    const std::string name = "tw-bridge-pipe-" + std::to_string(::getpid());
    const DockerAPIClient engine(RealEngine::socketPath(), DockerRetryPolicy(1, 0ns));
    const RemovedAtEnd remove{engine, name};
    BridgeProcess bridge(home.path(), RealEngine::socketPath(), home / "bridge.log");
    ASSERT_TRUE(eventually([&] { return accepts(socket); })) << slurp(home / "bridge.log");

    const auto input = home / "input";
    {
        std::ofstream out(input, std::ios::binary);
        std::mt19937_64 random(29);
        std::string chunk(1 << 20, '\0');
        for (int megabyte = 0; megabyte < 64; ++megabyte) {
            for (std::size_t i = 0; i < chunk.size(); i += 8) {
                const std::uint64_t word = random();
                std::memcpy(chunk.data() + i, &word, 8);
            }
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    }

    const auto environment = privateHomeEnvironment(home, socket);
    std::vector<std::string> entries;
    for (const auto& [key, value] : environment) {
        entries.push_back(key + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments{"docker",          "run", "-i",        "--rm",
                                       "--name",          name,  "--network", "none",
                                       RealEngine::image, "cat"};
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const auto output = home / "output";
    const auto errors = home / "errors";
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    ::posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t docker = -1;
    const int spawned = ::posix_spawn(&docker, "/usr/local/bin/docker", &actions, nullptr,
                                      argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);

    // A bound for a hung stream, far beyond what the copy takes on a loaded machine.
    int status = -1;
    const bool ended =
        eventually([&] { return ::waitpid(docker, &status, WNOHANG) == docker; }, 180s);
    if (!ended) {
        ::kill(docker, SIGKILL);
        ::waitpid(docker, &status, 0);
    }
    ASSERT_TRUE(ended) << "docker run -i still running; received "
                       << std::filesystem::file_size(output) << " bytes";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(errors);
    EXPECT_EQ(std::filesystem::file_size(output), std::filesystem::file_size(input));
    EXPECT_EQ(digestOf(output), digestOf(input));
}

// A hundred `docker run`s at once hold about three hundred connections for as long as their
// containers run. With that many open, and started under the soft descriptor limit a desktop
// session gives, the bridge still serves one more `docker run --rm` from start to end: a run
// refused its start midway would wait forever for a removal, its container left behind.
TEST(SocktainerEngineTest, ServesARunWhileHundredsOfConnectionsAreOpen) {
    BundledBridgeLock bridgeLock;
    TemporaryDirectory home{"twm"};
    const std::string socket = (home / ".socktainer/container.sock").string();
    const std::string name = "tw-bridge-busy-" + std::to_string(::getpid());
    const DockerAPIClient engine(RealEngine::socketPath(), DockerRetryPolicy(1, 0ns));
    const RemovedAtEnd remove{engine, name};

    // The bridge inherits a low soft limit under a higher hard one.
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    const rlim_t soft = 512;
    ASSERT_GT(own.rlim_max, 4 * soft) << "the hard descriptor limit leaves no room to test";
    const rlimit lowered{soft, own.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    BridgeProcess bridge(home.path(), RealEngine::socketPath(), home / "bridge.log");
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
    ASSERT_TRUE(eventually([&] { return accepts(socket); })) << slurp(home / "bridge.log");

    constexpr int held = 300;
    std::vector<int> connections;
    struct Close {
        std::vector<int>& fds;
        ~Close() {
            for (const int fd : fds) {
                ::close(fd);
            }
        }
    } closeAll{connections};
    for (int i = 0; i < held; ++i) {
        const int fd = connectTo(socket);
        ASSERT_GE(fd, 0) << "connection " << i;
        connections.push_back(fd);
    }
    // Each relayed connection runs two threads of the bridge.
    EXPECT_TRUE(eventually([&] { return bridge.threads() > 2 * held; }, 60s)) << bridge.threads();

    const auto run = runDocker(
        {"run", "--rm", "--name", name, "--network", "none", RealEngine::image, "echo", "served"},
        privateHomeEnvironment(home, socket));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "served\n");
}

} // namespace
} // namespace tidewell
