// What the bundle's bridge costs on a large copy: the same bytes sent to an engine played by this
// program directly and through the bridge, one way (600 MB uploaded, as `docker load` or a build
// context does) and both ways at once (256 MB echoed back while still being sent, as
// `docker run -i … cat` does). Each pair runs in turn and the ratios bridge / direct are printed.
// "--other PATH" adds a second bridge program (for example one built from an earlier commit), so
// two builds of the relay are measured in the same run on the same machine. "--engine SOCKET"
// adds what a user sees: 256 MB piped through `docker run -i --rm localhost/busybox:latest cat`
// on a real engine (scripts/engine.sh start DIR serves DIR/podman.sock), directly and through the
// bridge; the engine's own work is then part of both figures.
//
// Run by hand from a release build (the machine may be loaded: quote the ratios):
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BUILD_BENCH=ON
//   cmake --build build-bench --target RelayBench socktainer && build-bench/bin/RelayBench
#include "support/TemporaryDirectory.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using tidewell::testing::TemporaryDirectory;

constexpr std::size_t kUploadSize = 600u * 1000 * 1000;
constexpr std::size_t kEchoSize = 256u * 1000 * 1000;
constexpr std::size_t kChunk = 64 * 1024;

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// An engine on threads of this program: "sink" reads everything and then answers with how many
// bytes it read; "echo" sends every chunk straight back and ends when its client does.
class Engine {
public:
    Engine(std::string path, bool echo) : path_(std::move(path)), echo_(echo) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(path_);
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0) {
            std::perror(path_.c_str());
            std::exit(1);
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~Engine() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    const std::string& path() const { return path_; }

private:
    void serve() {
        for (;;) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                return;
            }
            std::vector<char> buffer(kChunk);
            std::uint64_t total = 0;
            for (;;) {
                const ssize_t got = ::recv(client, buffer.data(), buffer.size(), 0);
                if (got <= 0) {
                    break;
                }
                total += static_cast<std::uint64_t>(got);
                if (echo_ && !sendAll(client, buffer.data(), static_cast<std::size_t>(got))) {
                    break;
                }
            }
            if (!echo_) {
                sendAll(client, reinterpret_cast<const char*>(&total), sizeof total);
            }
            ::close(client);
        }
    }

    std::string path_;
    bool echo_;
    int listener_ = -1;
    std::thread thread_;
};

// A bridge program serving HOME/.socktainer/container.sock, relaying to `engine`.
class Bridge {
public:
    Bridge(const std::string& program, const std::filesystem::path& home, const std::string& engine)
        : socket_((home / ".socktainer/container.sock").string()) {
        const std::string homeVariable = "HOME=" + home.string();
        const std::string engineVariable = "TIDEWELL_ENGINE_SOCKET=" + engine;
        char* envp[] = {const_cast<char*>(homeVariable.c_str()),
                        const_cast<char*>(engineVariable.c_str()), nullptr};
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp) != 0) {
            std::fprintf(stderr, "cannot start %s\n", program.c_str());
            std::exit(1);
        }
        ::posix_spawn_file_actions_destroy(&actions);
        for (int attempt = 0; attempt < 500; ++attempt) {
            const int fd = connectTo(socket_);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::fprintf(stderr, "%s never listened on %s\n", program.c_str(), socket_.c_str());
        std::exit(1);
    }
    ~Bridge() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& socket() const { return socket_; }

    static int connectTo(const std::string& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(path);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

private:
    std::string socket_;
    pid_t pid_ = -1;
};

// Sends `size` bytes and waits for the engine's count of them.
void upload(benchmark::State& state, const std::string& socket) {
    const std::vector<char> chunk(kChunk, 'x');
    for (auto _ : state) {
        const int fd = Bridge::connectTo(socket);
        for (std::size_t sent = 0; sent < kUploadSize; sent += kChunk) {
            sendAll(fd, chunk.data(), std::min(kChunk, kUploadSize - sent));
        }
        ::shutdown(fd, SHUT_WR);
        std::uint64_t total = 0;
        if (::recv(fd, &total, sizeof total, MSG_WAITALL) != sizeof total || total != kUploadSize) {
            state.SkipWithError("the engine did not receive every byte");
        }
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kUploadSize));
}

// Sends `size` bytes on one thread while reading them back on this one.
void echo(benchmark::State& state, const std::string& socket) {
    const std::vector<char> chunk(kChunk, 'y');
    std::vector<char> buffer(kChunk);
    for (auto _ : state) {
        const int fd = Bridge::connectTo(socket);
        std::thread writer([&] {
            for (std::size_t sent = 0; sent < kEchoSize; sent += kChunk) {
                sendAll(fd, chunk.data(), std::min(kChunk, kEchoSize - sent));
            }
            ::shutdown(fd, SHUT_WR);
        });
        std::size_t received = 0;
        for (ssize_t got; (got = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0;) {
            received += static_cast<std::size_t>(got);
        }
        writer.join();
        ::close(fd);
        if (received != kEchoSize) {
            state.SkipWithError("the echo came back short");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEchoSize));
}

// Pipes `input` through `docker run -i --rm localhost/busybox:latest cat` on `socket`, as a
// user's command line would, the output thrown away.
void dockerCat(benchmark::State& state, const std::string& socket, const std::string& input) {
    const std::string host = "DOCKER_HOST=unix://" + socket;
    const std::string config =
        "DOCKER_CONFIG=" + std::filesystem::path(input).parent_path().string() + "/.docker";
    const std::string path = "PATH=/usr/local/bin:/usr/bin:/bin";
    char* envp[] = {const_cast<char*>(host.c_str()), const_cast<char*>(config.c_str()),
                    const_cast<char*>(path.c_str()), nullptr};
    const char* argv[] = {
        "docker", "run",  "-i", "--rm", "--network", "none", "localhost/busybox:latest",
        "cat",    nullptr};
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        int status = -1;
        if (::posix_spawn(&pid, "/usr/local/bin/docker", &actions, nullptr,
                          const_cast<char**>(argv), envp) != 0 ||
            ::waitpid(pid, &status, 0) != pid || status != 0) {
            state.SkipWithError("docker run -i cat failed");
        }
        ::posix_spawn_file_actions_destroy(&actions);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(input)));
}

// Keeps every round's time of each benchmark and prints the median of the rounds' ratios.
class RoundsReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                std::string name = run.benchmark_name();
                name.resize(std::min(name.size(), name.find('/')));
                seconds_[name].push_back(run.GetAdjustedRealTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print(const char* what, const std::string& a, const std::string& b) const {
        const auto first = seconds_.find(a);
        const auto second = seconds_.find(b);
        if (first == seconds_.end() || second == seconds_.end() ||
            first->second.size() != second->second.size()) {
            std::printf("%s: not measured\n", what);
            return;
        }
        std::vector<double> ratios;
        for (std::size_t i = 0; i < first->second.size(); ++i) {
            ratios.push_back(first->second[i] / second->second[i]);
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("%s: %s / %s = %.3f (median of %zu rounds; lowest %.3f, highest %.3f)\n", what,
                    a.c_str(), b.c_str(), ratios[ratios.size() / 2], ratios.size(), ratios.front(),
                    ratios.back());
    }

private:
    std::map<std::string, std::vector<double>> seconds_;
};

} // namespace

int main(int argc, char** argv) {
    std::string other;
    std::string realEngine;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--other" && i + 1 < argc) {
            other = argv[++i];
        } else if (std::string(argv[i]) == "--engine" && i + 1 < argc) {
            realEngine = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());

    TemporaryDirectory directory{"twrb"};
    std::filesystem::create_directories(directory / "a");
    std::filesystem::create_directories(directory / "b");
    const Engine sink((directory / "sink.sock").string(), false);
    const Engine echoing((directory / "echo.sock").string(), true);
    const std::string bundled = TIDEWELL_BUNDLE "/Contents/Helpers/socktainer";
    const Bridge toSink(bundled, directory / "a", sink.path());
    const Bridge toEcho(bundled, directory / "b", echoing.path());
    std::unique_ptr<Bridge> otherToSink;
    std::unique_ptr<Bridge> otherToEcho;
    if (!other.empty()) {
        std::filesystem::create_directories(directory / "c");
        std::filesystem::create_directories(directory / "d");
        otherToSink = std::make_unique<Bridge>(other, directory / "c", sink.path());
        otherToEcho = std::make_unique<Bridge>(other, directory / "d", echoing.path());
    }

    std::unique_ptr<Bridge> toReal;
    const std::string input = (directory / "input").string();
    if (!realEngine.empty()) {
        std::filesystem::create_directories(directory / "e");
        toReal = std::make_unique<Bridge>(bundled, directory / "e", realEngine);
        std::FILE* out = std::fopen(input.c_str(), "wb");
        const std::vector<char> block(1 << 20, 'z');
        for (int megabyte = 0; megabyte < 256; ++megabyte) {
            std::fwrite(block.data(), 1, block.size(), out);
        }
        std::fclose(out);
    }

    // Pairs in turn, A B A B, so a change in the machine's load touches both alike. The old relay
    // could stall on the echo, so another bridge is only given the upload.
    const auto add = [](const std::string& name, auto function, const std::string& socket) {
        benchmark::RegisterBenchmark(name.c_str(), function, socket)
            ->Iterations(2)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    for (int round = 0; round < 5; ++round) {
        std::string suffix = "/";
        suffix += std::to_string(round);
        add("UploadDirect" + suffix, upload, sink.path());
        add("UploadBridge" + suffix, upload, toSink.socket());
        if (otherToSink) {
            add("UploadOther" + suffix, upload, otherToSink->socket());
        }
        add("EchoDirect" + suffix, echo, echoing.path());
        add("EchoBridge" + suffix, echo, toEcho.socket());
        if (toReal) {
            benchmark::RegisterBenchmark(("CatDirect" + suffix).c_str(), dockerCat, realEngine,
                                         input)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("CatBridge" + suffix).c_str(), dockerCat,
                                         toReal->socket(), input)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    RoundsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print("upload, 600 MB", "UploadBridge", "UploadDirect");
    reporter.print("echo, 256 MB both ways", "EchoBridge", "EchoDirect");
    if (toReal) {
        reporter.print("docker run -i cat, 256 MB, real engine", "CatBridge", "CatDirect");
    }
    if (otherToSink) {
        reporter.print("upload, this bridge / the other", "UploadBridge", "UploadOther");
    }
    benchmark::Shutdown();
    return 0;
}
