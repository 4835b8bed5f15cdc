// The bundle's bridge program, run for real against engines played by this test: a listener
// that never takes its connections, one that answers every request, one that answers every byte
// with two, and a descriptor limit that leaves the bridge no room for the next client.
#include "BridgeProcess.h"
#include "core/api/DockerAPIClient.h"
#include "support/BundledBridgeLock.h"
#include "support/DockerAPIErrorOf.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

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

// An engine that answers every byte it reads with two copies of it, writing each answer whole
// before it reads on, the way an engine streams output while its client still sends. One
// connection at a time, on a thread of its own, until it goes away.
class DoublingEngine {
public:
    explicit DoublingEngine(const std::string& path) : listener_(listenOn(path, 8)) {
        thread_ = std::thread([this] {
            for (;;) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    if (stopping_) {
                        return;
                    }
                    continue;
                }
                char buffer[65536];
                std::string doubled;
                for (;;) {
                    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                    if (got <= 0) {
                        break;
                    }
                    doubled.clear();
                    for (ssize_t i = 0; i < got; ++i) {
                        doubled.append(2, buffer[i]);
                    }
                    if (!sendAll(client, doubled)) {
                        break;
                    }
                }
                ::close(client);
            }
        });
    }
    ~DoublingEngine() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    bool listening() const { return listener_ >= 0; }

    static bool sendAll(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

private:
    int listener_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// The byte at `offset` of the stream a test sends: it differs from its neighbours and does not
// repeat within a relay's buffer, so a lost, doubled or reordered chunk shows.
char streamByte(std::size_t offset) {
    return static_cast<char>((offset ^ (offset >> 8) ^ (offset >> 17)) * 31 + 7);
}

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
    EXPECT_EQ(refused, "HTTP/1.1 502 Bad Gateway\r\nContent-Type: application/json\r\n"
                       "Connection: close\r\nContent-Length: 51\r\n\r\n"
                       "{\"message\":\"the container system is not reachable\"}");

    // Only this user may connect: the socket and its folder are closed to everybody else.
    using std::filesystem::perms;
    for (const auto& path : {socket, (home / ".socktainer").string()}) {
        EXPECT_EQ(std::filesystem::status(path).permissions() &
                      (perms::group_all | perms::others_all),
                  perms::none)
            << path;
    }

    AnsweringEngine answering(engine);
    ASSERT_TRUE(answering.listening());
    client = connectNow(socket);
    ASSERT_GE(client, 0);
    sendPing(client);
    EXPECT_EQ(readToEnd(client), okAnswer);
    ::close(client);
}

// The engine gone (no socket file, or the file of one that was killed): a real API client, which
// reads every answer to its end, hears the bridge's answer. A bridge that closed on the client's
// unread request reset the connection instead, and the application showed "Connection reset by
// peer" (or a broken pipe) in place of the engine being unreachable.
TEST_F(SocktainerTest, AClientHearsTheEngineIsAwayToTheEndOfTheAnswer) {
    BridgeProcess bridge(home.path(), engine, output);
    ASSERT_TRUE(eventually([&] { return accepts(socket); })) << slurp(output);
    const DockerAPIClient client(socket, DockerRetryPolicy(1, 0ns));
    for (const bool staleFile : {false, true}) {
        SCOPED_TRACE(staleFile ? "a killed engine's socket file" : "no engine socket file");
        if (staleFile) {
            const int killed = listenOn(engine, 8);
            ASSERT_GE(killed, 0);
            ::close(killed);
        }
        for (int round = 0; round < 20; ++round) {
            const auto error = testing::apiErrorOf([&] { client.ping(); });
            ASSERT_EQ(error.kind(), DockerAPIError::Kind::httpStatus) << error.rendering();
            EXPECT_EQ(error.statusCode(), 502);
            EXPECT_EQ(error.description(), "the container system is not reachable");
        }
    }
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
    // Lowering the limit before the bridge reaches its first accept would leave no number for the
    // client below: a slow start must not look like a bridge that never serves.
    ASSERT_TRUE(eventually([&] { return bridge.waitingInAccept(); })) << slurp(output);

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

// A client that sends 64 MiB while it reads what the engine answers, through the bridge: every
// byte comes back twice, in order, and the end of the client's sending reaches the engine, whose
// end reaches the client. Neither direction waits on the other.
TEST_F(SocktainerTest, RelaysBothDirectionsAtOnceWithHalfClose) {
    DoublingEngine doubling(engine);
    ASSERT_TRUE(doubling.listening());
    BridgeProcess bridge(home.path(), engine, output);
    ASSERT_TRUE(eventually([&] { return accepts(socket); })) << slurp(output);

    constexpr std::size_t sent = 64u << 20;
    const int client = connectNow(socket);
    ASSERT_GE(client, 0);
    std::thread writer([client] {
        std::string chunk(65536, '\0');
        for (std::size_t offset = 0; offset < sent; offset += chunk.size()) {
            for (std::size_t i = 0; i < chunk.size(); ++i) {
                chunk[i] = streamByte(offset + i);
            }
            if (!DoublingEngine::sendAll(client, chunk)) {
                return;
            }
        }
        ::shutdown(client, SHUT_WR);
    });

    // A relay that stalls makes no progress at all: a minute without a byte ends the check.
    std::size_t received = 0;
    std::size_t firstWrong = std::string::npos;
    bool ended = false;
    char buffer[65536];
    for (;;) {
        pollfd entry{client, POLLIN, 0};
        if (::poll(&entry, 1, 60'000) <= 0) {
            break;
        }
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) {
            ended = got == 0;
            break;
        }
        for (ssize_t i = 0; i < got && firstWrong == std::string::npos; ++i) {
            if (buffer[i] != streamByte((received + static_cast<std::size_t>(i)) / 2)) {
                firstWrong = received + static_cast<std::size_t>(i);
            }
        }
        received += static_cast<std::size_t>(got);
    }
    ::shutdown(client, SHUT_RDWR); // frees a writer still blocked on a stalled relay
    writer.join();
    ::close(client);
    EXPECT_EQ(received, 2 * sent) << slurp(output);
    EXPECT_EQ(firstWrong, std::string::npos) << "first wrong byte of the answer";
    EXPECT_TRUE(ended) << "the engine's end reaches the client";
}

// More clients than the bridge serves at once: those beyond the limit are told so by an answer of
// the engine's kind, and the bridge's threads stay bounded. A client that goes away while its
// engine is silent frees its place, and a later client is served again.
TEST_F(SocktainerTest, RefusesClientsBeyondItsLimitAndFreesPlacesOfClientsThatLeave) {
    constexpr int limit = 1024;
    const int silent = listenOn(engine, 1024); // queues every connection, never answers
    ASSERT_GE(silent, 0);
    BridgeProcess bridge(home.path(), engine, output);
    ASSERT_TRUE(eventually([&] { return countOf("socktainer: listening on ") == 1; }))
        << slurp(output);

    std::vector<int> held;
    for (int i = 0; i < limit; ++i) {
        const int fd = connectTo(socket);
        ASSERT_GE(fd, 0);
        held.push_back(fd);
    }
    for (int i = 0; i < 2; ++i) {
        const int extra = connectTo(socket);
        ASSERT_GE(extra, 0);
        const auto refused = readToEnd(extra, 30s);
        ::close(extra);
        EXPECT_EQ(refused, "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
                           "Connection: close\r\nContent-Length: 80\r\n\r\n{\"message\":\"the "
                           "Docker bridge is serving too many connections; try again later\"}");
    }
    EXPECT_LE(bridge.threads(), 2 * limit + 2);

    // The engine stays silent: only the clients' going away can end their relays.
    for (const int fd : held) {
        ::close(fd);
    }
    EXPECT_TRUE(eventually([&] { return bridge.threads() <= 2; }, 60s)) << bridge.threads();

    ::close(silent);
    ::unlink(engine.c_str());
    AnsweringEngine answering(engine);
    ASSERT_TRUE(answering.listening());
    const int client = connectTo(socket);
    ASSERT_GE(client, 0);
    sendPing(client);
    EXPECT_EQ(readToEnd(client), okAnswer) << slurp(output);
    ::close(client);
}

// A home where the socket's folder cannot be made, or is not a real folder of this user's own
// that no one else may write (whose owner, or any writer, could move the socket aside and serve
// in its place): the bridge stops at once, says why, and listens nowhere.
TEST_F(SocktainerTest, StopsWhenItsSocketFolderCannotBeMadeOrTrusted) {
    const auto folderOf = [&](const std::string& name) {
        std::filesystem::create_directories(home / name);
        return (home / name / ".socktainer").string();
    };
    const std::string blocked = folderOf("blocked");
    { std::ofstream file(blocked); }
    const std::string linked = folderOf("linked");
    std::filesystem::create_directories(home / "elsewhere");
    std::filesystem::create_directory_symlink(home / "elsewhere", linked);
    const std::string foreign = folderOf("foreign");
    std::filesystem::create_directories(foreign);
    // Tests run as root: the folder is handed to nobody.
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    // One the user opened to others: another user could move our socket aside and bind theirs.
    const std::string open = folderOf("open");
    std::filesystem::create_directories(open);
    std::filesystem::permissions(open, std::filesystem::perms::all);
    const std::string own = "; it must be a folder of this user's own";
    const struct {
        std::filesystem::path home;
        std::string message;
    } cases[] = {
        {home / "missing", "cannot create the folder " + (home / "missing/.socktainer").string() +
                               ": No such file or directory"},
        {home / "blocked", "the Docker socket's folder " + blocked + " is not a folder"},
        {home / "linked", "the Docker socket's folder " + linked + " is a symbolic link" + own},
        {home / "foreign",
         "the Docker socket's folder " + foreign + " belongs to another user" + own},
        {home / "open", "the Docker socket's folder " + open +
                            " may be written by other users (mode 0777); it must be a folder "
                            "that only this user may write"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.home);
        std::filesystem::remove(output);
        BridgeProcess bridge(each.home, engine, output);
        EXPECT_EQ(bridge.exitStatus(60s), 1);
        EXPECT_EQ(slurp(output), "socktainer: " + each.message + "\n");
    }
    EXPECT_TRUE(std::filesystem::is_empty(home / "elsewhere"));
    EXPECT_TRUE(std::filesystem::is_empty(foreign));
    EXPECT_TRUE(std::filesystem::is_empty(open));
}

} // namespace
} // namespace tidewell
