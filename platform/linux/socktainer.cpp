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
// Arguments "--no-check-compatibility" and "--no-docker-context" are accepted and change nothing.
// The service's socket: $TIDEWELL_ENGINE_SOCKET, else $TIDEWELL_CONTAINER_ROOT/engine.sock, else
// ~/.tidewell-container/engine.sock. SIGTERM ends it, as it would end the real bridge.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pwd.h>
#include <string>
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

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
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

// Copies both ways until both sides have finished sending; an end of file on one side is passed
// on as a half-close, so request/response and attach streams both work.
void relay(int client, int engine) {
    int fds[2] = {client, engine};
    bool open[2] = {true, true};
    char buffer[65536];
    while (open[0] || open[1]) {
        pollfd entries[2];
        nfds_t count = 0;
        int which[2];
        for (int i = 0; i < 2; ++i) {
            if (open[i]) {
                entries[count] = {fds[i], POLLIN, 0};
                which[count++] = i;
            }
        }
        if (::poll(entries, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        bool failed = false;
        for (nfds_t k = 0; k < count; ++k) {
            if (entries[k].revents == 0) {
                continue;
            }
            const int from = which[k];
            const int to = 1 - from;
            const ssize_t got = ::recv(fds[from], buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                open[from] = false;
                ::shutdown(fds[to], SHUT_WR);
                continue;
            }
            if (!writeAll(fds[to], buffer, static_cast<size_t>(got))) {
                failed = true;
            }
        }
        if (failed) {
            break;
        }
    }
    ::close(client);
    ::close(engine);
}

bool debugging() {
    const char* level = std::getenv("LOG_LEVEL");
    return level != nullptr && std::strcmp(level, "debug") == 0;
}

// One client, on its own thread: connect to the engine, then relay until both sides are done.
void serve(int client, std::string target) {
    if (debugging()) {
        std::fprintf(stderr, "socktainer: connecting to %s\n", target.c_str());
    }
    const int engine = connectTo(target);
    if (engine < 0) {
        const int number = errno;
        static const char answer[] =
            "HTTP/1.1 502 Bad Gateway\r\nContent-Type: application/json\r\n"
            "Connection: close\r\nContent-Length: 51\r\n\r\n"
            "{\"message\":\"the container system is not reachable\"}";
        writeAll(client, answer, sizeof answer - 1);
        ::close(client);
        if (debugging()) {
            std::fprintf(stderr, "socktainer: %s: %s\n", target.c_str(), std::strerror(number));
        }
        return;
    }
    relay(client, engine);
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
    const std::string folder = home() + "/.socktainer";
    const std::string path = folder + "/container.sock";
    const std::string target = engineSocket();
    ::mkdir(folder.c_str(), 0700);

    sockaddr_un address;
    if (!makeAddress(path, address)) {
        std::fprintf(stderr, "socktainer: socket path too long: %s\n", path.c_str());
        return 1;
    }
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 128) != 0) {
        std::fprintf(stderr, "socktainer: cannot listen on %s: %s\n", path.c_str(),
                     std::strerror(errno));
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
        try {
            std::thread(serve, client, target).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the client is refused rather than served on this thread.
            ::close(client);
            std::this_thread::sleep_for(firstPause);
        }
    }
}
