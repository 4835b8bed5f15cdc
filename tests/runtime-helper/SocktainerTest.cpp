// The bundle's bridge program, run for real against engines played by this test: a listener
// that never takes its connections, one that answers every request, and a descriptor limit
// that leaves the bridge no room for the next client.
#include "RuntimeHelperSupport.h"
#include "support/BundledBridgeLock.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace tidewell {
namespace {

using namespace testing;
using namespace std::chrono_literals;

int listenOn(const std::string& path, int backlog) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A connection that never blocks on connect: -1 when the listener's queue is full.
int connectNow(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, 0);
    return fd;
}

const std::string pingRequest = "GET /_ping HTTP/1.1\r\nHost: docker\r\nConnection: close\r\n\r\n";

// Sends a ping on a connected socket.
void sendPing(int fd) {
    ASSERT_EQ(::send(fd, pingRequest.data(), pingRequest.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(pingRequest.size()));
}

// Everything until the peer closes, or what came before `limit` passed without an end: a bound
// for a failing check, never a measure of speed.
std::string readToEnd(int fd, std::chrono::milliseconds limit = 60s) {
    std::string out;
    char buffer[4096];
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            return out + "<no end>";
        }
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return out;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

const std::string okAnswer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                             "2\r\nConnection: close\r\n\r\nOK";

// An engine that answers every request with "OK", on a thread of its own, until it goes away.
class AnsweringEngine {
public:
    explicit AnsweringEngine(const std::string& path) : listener_(listenOn(path, 64)) {
        thread_ = std::thread([this] {
            for (;;) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    if (stopping_) {
                        return;
                    }
                    continue;
                }
                std::string seen;
                char buffer[4096];
                while (seen.find("\r\n\r\n") == std::string::npos) {
                    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                    if (got <= 0) {
                        break;
                    }
                    seen.append(buffer, static_cast<std::size_t>(got));
                }
                (void)!::send(client, okAnswer.data(), okAnswer.size(), MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    ~AnsweringEngine() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    bool listening() const { return listener_ >= 0; }

private:
    int listener_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The bundle's bridge as a child of the test, its output in a file; ended by SIGTERM.
class BridgeProcess {
public:
    BridgeProcess(const std::filesystem::path& home, const std::string& engineSocket,
                  const std::filesystem::path& output) {
        const std::vector<std::string> environment{
            "HOME=" + home.string(), "TIDEWELL_ENGINE_SOCKET=" + engineSocket, "LOG_LEVEL=debug"};
        std::vector<char*> envp;
        for (const auto& entry : environment) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(bundledBridge.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(),
                                           O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
        ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        EXPECT_EQ(::posix_spawn(&pid_, bundledBridge.c_str(), &actions, nullptr, argv, envp.data()),
                  0);
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~BridgeProcess() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    BridgeProcess(const BridgeProcess&) = delete;
    BridgeProcess& operator=(const BridgeProcess&) = delete;
    pid_t pid() const { return pid_; }

    // User and system time of all its threads so far.
    std::chrono::milliseconds cpuTime() const {
        const auto stat = slurp("/proc/" + std::to_string(pid_) + "/stat");
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long long ticks = 0;
        for (int index = 3; index <= 15 && fields >> field; ++index) {
            if (index >= 14) {
                ticks += std::stoll(field); // utime, then stime
            }
        }
        return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
    }

    // The highest descriptor it holds.
    int highestDescriptor() const {
        int highest = -1;
        for (const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd")) {
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        }
        return highest;
    }

private:
    pid_t pid_ = -1;
};

class SocktainerTest : public ::testing::Test {
protected:
    BundledBridgeLock bridgeLock;
    TemporaryDirectory home{"tws"};
    std::string socket = (home / ".socktainer/container.sock").string();
    std::string engine = (home / "engine.sock").string();
    std::filesystem::path output = home / "bridge.log";

    int countOf(const std::string& text) const {
        const auto log = slurp(output);
        int count = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            ++count;
        }
        return count;
    }
};

TEST_F(SocktainerTest, RelaysAndAnswersWhenTheEngineIsAway) {
    BridgeProcess bridge(home.path(), engine, output);
    ASSERT_TRUE(eventually([&] { return accepts(socket); })) << slurp(output);

    // No engine at all: the client hears so at once.
    int client = connectNow(socket);
    ASSERT_GE(client, 0);
    sendPing(client);
    const auto refused = readToEnd(client);
    ::close(client);
    EXPECT_TRUE(refused.starts_with("HTTP/1.1 502 Bad Gateway\r\n")) << refused;
    EXPECT_TRUE(refused.ends_with("{\"message\":\"the container system is not reachable\"}"))
        << refused;

    AnsweringEngine answering(engine);
    ASSERT_TRUE(answering.listening());
    client = connectNow(socket);
    ASSERT_GE(client, 0);
    sendPing(client);
    EXPECT_EQ(readToEnd(client), okAnswer);
    ::close(client);
}

// An engine whose queue is full never takes the first client's connection. Once a recovered
// engine listens in its place, a second client is served while the first still waits on the old
// one: the bridge's accepting never waited on that connect.
TEST_F(SocktainerTest, AStalledEngineConnectHoldsUpOnlyItsOwnClient) {
    const int stalled = listenOn(engine, 0);
    ASSERT_GE(stalled, 0);
    std::vector<int> fillers;
    for (int fd = connectNow(engine); fd >= 0; fd = connectNow(engine)) {
        fillers.push_back(fd);
    }
    ASSERT_FALSE(fillers.empty());

    BridgeProcess bridge(home.path(), engine, output);
    // No probe of the bridge's socket here: it would be the one stuck on the stalled engine.
    ASSERT_TRUE(eventually([&] { return countOf("socktainer: listening on ") == 1; }))
        << slurp(output);

    const int first = connectNow(socket);
    ASSERT_GE(first, 0);
    sendPing(first);
    ASSERT_TRUE(eventually([&] { return countOf("socktainer: connecting to ") == 1; }))
        << slurp(output);

    // The engine comes back at the same path; the stalled listener still holds the first client.
    ::unlink(engine.c_str());
    AnsweringEngine recovered(engine);
    ASSERT_TRUE(recovered.listening());

    const int second = connectNow(socket);
    ASSERT_GE(second, 0);
    sendPing(second);
    EXPECT_EQ(readToEnd(second), okAnswer) << slurp(output);
    ::close(second);

    // The stalled engine goes away: the first client is answered too, never left hanging.
    for (const int fd : fillers) {
        ::close(fd);
    }
    ::close(stalled);
    const auto late = readToEnd(first);
    EXPECT_TRUE(late.starts_with("HTTP/1.1 ")) << late;
    ::close(first);
}

// With no descriptor left for the next client, the bridge waits for one instead of spinning on
// the queued connection, and serves that client once descriptors come free.
TEST_F(SocktainerTest, RunningOutOfDescriptorsBacksOffAndRecovers) {
    AnsweringEngine answering(engine);
    ASSERT_TRUE(answering.listening());
    BridgeProcess bridge(home.path(), engine, output);
    ASSERT_TRUE(eventually([&] { return countOf("socktainer: listening on ") == 1; }))
        << slurp(output);

    // No descriptor above those it holds. A waiting accept has set one aside already: the next
    // client gets it, finds none for the engine and is told so; every accept after that finds
    // the table full.
    const auto limit = static_cast<rlim_t>(bridge.highestDescriptor() + 1);
    rlimit previous{};
    ASSERT_EQ(::prlimit(bridge.pid(), RLIMIT_NOFILE, nullptr, &previous), 0);
    const rlimit lowered{limit, previous.rlim_max};
    ASSERT_EQ(::prlimit(bridge.pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);
    const int refused = connectNow(socket);
    ASSERT_GE(refused, 0);
    sendPing(refused);
    EXPECT_TRUE(readToEnd(refused).starts_with("HTTP/1.1 502 Bad Gateway\r\n"));
    ::close(refused);

    const int waiting = connectNow(socket);
    ASSERT_GE(waiting, 0) << "the connection is queued by the kernel";
    sendPing(waiting);

    // Over two seconds of waiting, a spinning accept loop would burn most of a core even on a
    // loaded machine; backing off costs next to nothing.
    const auto cpuBefore = bridge.cpuTime();
    std::this_thread::sleep_for(2s);
    const auto spent = bridge.cpuTime() - cpuBefore;
    EXPECT_LT(spent, 150ms) << "CPU time while out of descriptors";

    ASSERT_EQ(::prlimit(bridge.pid(), RLIMIT_NOFILE, &previous, nullptr), 0);
    EXPECT_EQ(readToEnd(waiting), okAnswer) << slurp(output);
    ::close(waiting);
}

} // namespace
} // namespace tidewell
