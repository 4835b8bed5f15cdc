// A bridge for the runtime helper's tests. It reports its arguments and LOG_LEVEL on standard
// output, writes its pid to $HOME/bridge.pid, listens on $HOME/.socktainer/container.sock and
// answers every request with "OK" (a Docker ping), until it is killed. With
// TEST_BRIDGE_MODE=exit it ends with status 0 as soon as it is listening. With
// TEST_BRIDGE_FIRST_DELAY=N it answers its first request only after N seconds, as a bridge on a
// loaded machine may.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            arguments += ' ';
        }
        arguments += argv[i];
    }
    const char* level = std::getenv("LOG_LEVEL");
    std::printf("test bridge: args=%s LOG_LEVEL=%s\n", arguments.c_str(), level ? level : "");
    std::fflush(stdout);

    const std::string home = std::getenv("HOME");
    const std::string pidFile = home + "/bridge.pid";
    if (FILE* out = std::fopen((pidFile + ".tmp").c_str(), "w")) {
        std::fprintf(out, "%d\n", static_cast<int>(::getpid()));
        std::fclose(out);
        std::rename((pidFile + ".tmp").c_str(), pidFile.c_str());
    }

    ::mkdir((home + "/.socktainer").c_str(), 0700);
    const std::string path = home + "/.socktainer/container.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0) {
        std::fprintf(stderr, "test bridge: cannot listen on %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return 3;
    }
    const char* mode = std::getenv("TEST_BRIDGE_MODE");
    if (mode != nullptr && std::strcmp(mode, "exit") == 0) {
        ::unlink(path.c_str());
        return 0;
    }
    const char* delay = std::getenv("TEST_BRIDGE_FIRST_DELAY");
    int firstDelay = delay != nullptr ? std::atoi(delay) : 0;
    static const char answer[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                 "Content-Length: 2\r\nConnection: close\r\n\r\nOK";
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        char request[4096];
        std::string seen;
        while (seen.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::read(client, request, sizeof request);
            if (got <= 0) {
                break;
            }
            seen.append(request, static_cast<size_t>(got));
        }
        // A connection that only checks the socket accepts (sends nothing) is no request.
        if (firstDelay > 0 && !seen.empty()) {
            std::this_thread::sleep_for(std::chrono::seconds(firstDelay));
            firstDelay = 0;
        }
        (void)!::send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
        ::close(client);
    }
}
