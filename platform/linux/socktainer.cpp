// Linux stand-in for the bridge that serves the Docker Engine API on ~/.socktainer/container.sock.
// The container system here (podman's service, started by the `container` stand-in) already
// speaks that API, so the bridge relays every connection to the service's socket, byte for byte
// and in both directions (hijacked attach streams included). It holds the socket itself, so the
// socket's holder is the bundle's own bridge program, as the ownership rules expect.
//
// Accepting never waits on the engine: each connection gets its own thread, which connects to the
// engine under a time-out and then relays, so one wedged engine connect holds up only its own
// client. Running out of descriptors makes accepting back off instead of spinning on a connection
// it cannot take yet; that connection stays queued until descriptors are free again.
//
// Each direction of a connection is copied by a thread of its own, so neither ever waits on the
// other: `docker run -i`, `exec -i`, attach and load all send while the engine answers, and a
// single thread writing one way would stop reading the other, leaving both peers blocked on full
// buffers for good. The number of connections served at once is capped far above what clients
// need; a client beyond the cap gets an answer of the engine's kind saying so.
//
// Arguments "--no-check-compatibility" and "--no-docker-context" are accepted and change nothing.
// The service's socket: $TIDEWELL_ENGINE_SOCKET, else $TIDEWELL_CONTAINER_ROOT/engine.sock, else
// ~/.tidewell-container/engine.sock. SIGTERM ends it, as it would end the real bridge.

#include "core/runtime/BridgeFolder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

std::string home() {
    if (const char* value = std::getenv("HOME"); value != nullptr && *value != '\0') {
        return value;
    }
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

std::string engineSocket() {
    if (const char* value = std::getenv("TIDEWELL_ENGINE_SOCKET"); value && *value) {
        return value;
    }
    if (const char* value = std::getenv("TIDEWELL_CONTAINER_ROOT"); value && *value) {
        return std::string(value) + "/engine.sock";
    }
    return home() + "/.tidewell-container/engine.sock";
}

bool makeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// How long a connection waits for the engine to take it before its client is told the engine
// is not reachable.
constexpr std::chrono::seconds engineConnectLimit{30};

// Connections served at once. Every one holds two threads and two descriptors. One `docker run`
// holds three for as long as its container runs (the attach, the wait and its requests), and a
// run that is refused one of them midway is left waiting for a removal that never comes, its
// container stranded: the cap leaves room for hundreds of runs at once, as the engine itself
// serves them, and stops only a runaway.
constexpr int connectionLimit = 1024;

// A session's soft descriptor limit is often 1024, far below its hard one and below the two
// descriptors per connection the cap allows: the bridge takes what it may, as the engine does.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) {
        return;
    }
    const rlim_t current = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        // An unlimited hard limit is above what the kernel hands out to one process.
        constexpr rlim_t plenty = 1 << 20;
        limit.rlim_cur = std::max(current, std::min(limit.rlim_max, plenty));
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A Unix-socket connect waits for room in the listener's queue for as long as the send time-out
// allows; the time-out is lifted again once connected, so relaying never times out.
int connectTo(const std::string& path) {
    sockaddr_un address;
    if (!makeAddress(path, address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    timeval limit{engineConnectLimit.count(), 0};
    const timeval none{0, 0};
    int result = ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (result == 0) {
        do {
            result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        } while (result != 0 && errno == EINTR);
    }
    if (result == 0) {
        result = ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
    }
    if (result != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const char* data, size_t size, int flags = 0) {
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL | flags);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Copies one direction, `from` to `to`, until `from` ends its sending, which is passed on as a
// half-close, so request/response and attach streams both work. Also ends when `to` has gone
// away altogether (a Unix socket reports that as a hang-up once both of its directions are shut),
// so a client that leaves while the engine is silent does not keep the relay forever; and when
// `to` refuses data, in which case `from` is told to stop sending.
void pump(int from, int to) {
    char buffer[65536];
    for (;;) {
        pollfd entries[2] = {{from, POLLIN, 0}, {to, 0, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if ((entries[1].revents & (POLLHUP | POLLERR)) != 0 && entries[0].revents == 0) {
            ::shutdown(from, SHUT_RD);
            return;
        }
        if (entries[0].revents == 0) {
            continue;
        }
        const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ::shutdown(to, SHUT_WR);
            return;
        }
        if (!writeAll(to, buffer, static_cast<size_t>(got))) {
            ::shutdown(from, SHUT_RD);
            return;
        }
    }
    ::shutdown(to, SHUT_WR);
}

// Both directions at once: the engine's answers on a second thread, the client's sending on this
// one. Both sockets stay open until both directions are done.
void relay(int client, int engine) {
    try {
        std::thread answers(pump, engine, client);
        pump(client, engine);
        answers.join();
    } catch (const std::system_error&) {
        // No second thread to be had: the connection ends rather than half working.
    }
    ::close(client);
    ::close(engine);
}

// An error answer in the engine's own form: a JSON object with the message, then the end.
std::string engineAnswer(const std::string& status, const std::string& message) {
    const std::string body = "{\"message\":\"" + message + "\"}";
    return "HTTP/1.1 " + status +
           "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// How long a client the bridge answered by itself may take to read the answer and hang up.
constexpr std::chrono::seconds answeredClientLimit{5};

// Ends a connection the bridge has answered by itself. The client's request is still unread, and
// closing on unread data resets the connection: a client that reads its answer to the end, as
// Docker clients do, then loses the answer to the reset (or, sending late, to a broken pipe). So
// the answer is followed by the end of sending, and whatever the client sends is read and dropped
// until it hangs up, for a few seconds at most.
void endAnswered(int client) {
    ::shutdown(client, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + answeredClientLimit;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd entry{client, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
    }
    ::close(client);
}

bool debugging() {
    const char* level = std::getenv("LOG_LEVEL");
    return level != nullptr && std::strcmp(level, "debug") == 0;
}

// Connections being served; a client's place is taken when it is accepted and freed when its
// thread is done.
std::atomic<int> connections{0};

struct Place {
    ~Place() { connections.fetch_sub(1); }
};

// One client, on its own thread: connect to the engine, then relay until both sides are done.
void serve(int client, std::string target) {
    const Place place;
    if (debugging()) {
        std::fprintf(stderr, "socktainer: connecting to %s\n", target.c_str());
    }
    const int engine = connectTo(target);
    if (engine < 0) {
        const int number = errno;
        static const std::string answer =
            engineAnswer("502 Bad Gateway", "the container system is not reachable");
        writeAll(client, answer.data(), answer.size());
        endAnswered(client);
        if (debugging()) {
            std::fprintf(stderr, "socktainer: %s: %s\n", target.c_str(), std::strerror(number));
        }
        return;
    }
    relay(client, engine);
}

// Tells a client beyond the cap so, without ever waiting on it: the answer fits in a fresh
// socket's buffer, and the accepting thread must not block on a client that does not read.
void refuse(int client) {
    static const std::string answer =
        engineAnswer("503 Service Unavailable",
                     "the Docker bridge is serving too many connections; try again later");
    writeAll(client, answer.data(), answer.size(), MSG_DONTWAIT);
    ::close(client);
}

// The socket's folder, made private to this user when missing. One that cannot be made, or that
// is not a real folder of this user's own, ends the bridge with a message saying why: in a link
// or another user's folder, that user could move our socket aside and serve in its place.
bool makeFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "socktainer: cannot create the folder %s: %s\n", folder.c_str(),
                     std::strerror(errno));
        return false;
    }
    if (const auto refusal = tidewell::BridgeFolder::refusal(folder)) {
        std::fprintf(stderr, "socktainer: %s\n", refusal->c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument != "--no-check-compatibility" && argument != "--no-docker-context") {
            std::fprintf(stderr, "socktainer: unknown argument %s\n", argv[i]);
            return 64;
        }
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    raiseDescriptorLimit();
    const std::string folder = home() + "/.socktainer";
    const std::string path = folder + "/container.sock";
    const std::string target = engineSocket();
    if (!makeFolder(folder)) {
        return 1;
    }

    sockaddr_un address;
    if (!makeAddress(path, address)) {
        std::fprintf(stderr, "socktainer: socket path too long: %s\n", path.c_str());
        return 1;
    }
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Only this user may connect, whatever folder the socket lands in.
    const mode_t previousMask = ::umask(077);
    const bool listening =
        listener >= 0 &&
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener, 128) == 0;
    const int number = errno;
    ::umask(previousMask);
    if (!listening) {
        std::fprintf(stderr, "socktainer: cannot listen on %s: %s\n", path.c_str(),
                     std::strerror(number));
        return 1;
    }
    const char* level = std::getenv("LOG_LEVEL");
    std::printf("socktainer: listening on %s, relaying to %s (log level %s)\n", path.c_str(),
                target.c_str(), level ? level : "unset");

    // Out of descriptors, the pending connection stays queued and the listener stays readable:
    // wait, longer each time up to a second, for descriptors to come free.
    constexpr std::chrono::milliseconds firstPause{10};
    constexpr std::chrono::milliseconds longestPause{1000};
    std::chrono::milliseconds pause = firstPause;
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                std::this_thread::sleep_for(pause);
                pause = std::min(pause * 2, longestPause);
                continue;
            }
            std::fprintf(stderr, "socktainer: accept failed: %s\n", std::strerror(errno));
            return 1;
        }
        pause = firstPause;
        if (connections.fetch_add(1) >= connectionLimit) {
            connections.fetch_sub(1);
            refuse(client);
            continue;
        }
        try {
            std::thread(serve, client, target).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the client is refused rather than served on this thread.
            connections.fetch_sub(1);
            ::close(client);
            std::this_thread::sleep_for(firstPause);
        }
    }
}
