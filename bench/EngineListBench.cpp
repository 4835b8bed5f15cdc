// Listing 1,000 containers from the fake engine, measured fairly: whole process against whole
// process (this program's own one-shot listing beside `curl --unix-socket` and `docker ps`), and
// warm inside one process against curl's warm fetch; every pair runs in turn, A B A B, and the
// medians of the pairs' ratios are printed. The answer comes both with Content-Length and in the
// real engine's shape (chunked, 2 KB pieces). The warm listing is also set against the peers'
// whole processes: the running application's refresh beside a command line's. Memory: resident
// memory a listing adds, and the peak of reading a 100 MB log, each in a fresh process. The fake
// engines serve from a process of their own, so that the warm figures of this process hold only
// the client's work, as curl's do; and this process keeps freed memory for reuse as the
// application does. Also the peak of decoding 64 MB listings that the streaming reader refuses.
//
// Run by hand from a release build (the machine may be loaded: quote the ratios):
//   cmake --build build-bench --target EngineListBench && build-bench/bin/EngineListBench
// ("--speed" or "--memory" runs one half only).
#include "core/api/DockerAPIClient.h"
#include "core/api/DockerContainerSummary.h"
#include "core/api/DockerJson.h"
#include "core/support/HeapReuse.h"
#include "core/support/StrictJsonReader.h"
#include "fakes/FakeEngine.h"
#include "support/TemporaryDirectory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using tidewell::testing::FakeEngine;
using tidewell::testing::FakeReply;
using tidewell::testing::FakeRequest;
using Clock = std::chrono::steady_clock;

std::string containerJson(int i) {
    char id[65];
    std::snprintf(id, sizeof id, "%064x", i * 2654435761u);
    const std::string n = std::to_string(i);
    return std::string(R"({"Id":")") + id + R"(","Names":["/app-web-)" + n +
           R"("],"Image":"localhost/busybox:latest","ImageID":"sha256:5b0c8e5b1f0a6c1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c","Command":"sleep 3600","Created":17000)" +
           std::to_string(10000 + i) +
           R"(,"Ports":[{"IP":"0.0.0.0","PrivatePort":80,"PublicPort":)" +
           std::to_string(20000 + i) +
           R"(,"Type":"tcp"},{"PrivatePort":443,"Type":"tcp"}],"Labels":{"com.docker.compose.project":"app","com.docker.compose.service":"web","com.docker.compose.container-number":")" +
           n +
           R"(","com.docker.compose.version":"2.29.1"},"State":"running","Status":"Up 2 hours","HostConfig":{"NetworkMode":"app_default"},"NetworkSettings":{"Networks":{"app_default":{"IPAMConfig":null,"Links":null,"Aliases":null,"NetworkID":"4f3c2b1a","EndpointID":"9e8d7c6b","Gateway":"10.89.0.1","IPAddress":"10.89.0.)" +
           std::to_string(2 + i % 250) +
           R"(","IPPrefixLen":24,"MacAddress":"02:42:0a:59:00:02"}}},"Mounts":[]})";
}

std::string listBody() {
    std::string body = "[";
    for (int i = 0; i < 1000; ++i) {
        if (i > 0) {
            body += ',';
        }
        body += containerJson(i);
    }
    return body + "]\n";
}

long residentKilobytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct RunResult {
    double seconds = 0;
    bool ok = false;
};

RunResult run(std::vector<std::string> arguments, const std::vector<std::string>& extraEnvironment,
              bool keepOutput = false) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment(extraEnvironment);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!keepOutput) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    RunResult result;
    const auto start = Clock::now();
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return result;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs A and B in turn `pairs` times after one warm-up each; prints the medians and the median
// of the pairs' ratios A/B against the goal `ratio <= limit`.
void paired(const char* what, int pairs, const std::function<double()>& a, const char* aName,
            const std::function<double()>& b, const char* bName, double limit) {
    a();
    b();
    std::vector<double> as, bs, ratios;
    for (int i = 0; i < pairs; ++i) {
        const double x = a();
        const double y = b();
        as.push_back(x);
        bs.push_back(y);
        ratios.push_back(x / y);
    }
    const double ratio = median(ratios);
    std::printf("%-46s %s %8.3f ms, %s %8.3f ms, ratio %.3f (goal <= %.2f: %s)\n", what, aName,
                median(as) * 1e3, bName, median(bs) * 1e3, ratio, limit,
                ratio <= limit ? "met" : "NOT met");
}

// The allocator this program runs on: the programs link mimalloc, which takes malloc over, unless
// the build left it out.
bool onMimalloc() {
    return ::dlsym(RTLD_DEFAULT, "mi_version") != nullptr;
}

// Prints the listing's count, the resident memory the first listing of a fresh process adds
// (with the code it runs for the first time), what a later listing adds while its records are
// alive (the earlier one gone, as in a refresh), and the heap the records themselves hold.
int listOnce(const std::string& socket) {
    const tidewell::DockerAPIClient client(socket, tidewell::DockerRetryPolicy(1, {}));
    const long before = residentKilobytes();
    long first = 0;
    {
        const auto containers = client.listContainers(true);
        first = residentKilobytes() - before;
    }
    const long beforeLater = residentKilobytes();
    const auto heapBefore = mallinfo2();
    const auto containers = client.listContainers(true);
    const auto heapAfter = mallinfo2();
    const long later = residentKilobytes() - beforeLater;
    const auto heap = [](const struct mallinfo2& info) { return info.uordblks + info.hblkhd; };
    std::printf("%zu %ld %ld %zu\n", containers.size(), first, later,
                (heap(heapAfter) - heap(heapBefore)) / 1024);
    return containers.size() == 1000 ? 0 : 1;
}

// One line of /proc/self/status in kilobytes ("VmHWM:", "VmRSS:"), or -1.
long statusKilobytes(const char* name) {
    long value = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            if (std::strncmp(line, name, std::strlen(name)) == 0) {
                value = std::strtol(line + std::strlen(name), nullptr, 10);
                break;
            }
        }
        std::fclose(f);
    }
    return value;
}

// The peak is this address space's own high-water mark (VmHWM), never getrusage's ru_maxrss:
// that one survives exec, and a child started with posix_spawn briefly runs in its parent's
// address space, so it would report the peak of the benchmark itself, which holds the log twice.
int logsOnce(const std::string& socket) {
    const tidewell::DockerAPIClient client(socket, tidewell::DockerRetryPolicy(1, {}));
    const long before = statusKilobytes("VmHWM:");
    const std::string logs = client.containerLogs("c", std::nullopt);
    std::printf("%zu %ld %ld\n", logs.size(), before, statusKilobytes("VmHWM:"));
    return 0;
}

// Decodes a listing the streaming reader refuses, in memory, as `listContainers` would after
// reading it: a 64 MB listing of numbers, which fails on its first element, and a 64 MB listing
// of containers the streaming reader refuses (each gives its "Id" twice, first as a number),
// which is read element by element. Prints each body's size and the peak its decode added in kB.
int refusedListingsOnce() {
    std::string numbers = "[0";
    while (numbers.size() < 64'000'000) {
        numbers += ",0";
    }
    numbers += "]";
    std::string refused = "[";
    for (int i = 0; refused.size() < 64'000'000; ++i) {
        refused += (i == 0 ? R"({"Id":0,)" : R"(,{"Id":0,)") + containerJson(i).substr(1);
    }
    refused += "]";
    using Containers = std::vector<tidewell::DockerContainerSummary>;
    // The peak counts from here: building the bodies went higher than decoding should.
    const auto peakOf = [](const std::string& body, bool shouldFail) {
        std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
        if (clear == nullptr || std::fputs("5", clear) < 0 || std::fclose(clear) != 0) {
            std::abort();
        }
        const long before = statusKilobytes("VmRSS:");
        bool failed = false;
        try {
            const Containers list = tidewell::decodeDockerJson<Containers>(body);
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed != shouldFail) {
            std::abort();
        }
        return statusKilobytes("VmHWM:") - before;
    };
    const long numbersPeak = peakOf(numbers, true);
    const long refusedPeak = peakOf(refused, false);
    std::printf("%zu %ld %zu %ld\n", numbers.size(), numbersPeak, refused.size(), refusedPeak);
    return 0;
}

std::string framedLog(std::size_t total) {
    std::string out;
    out.reserve(total + total / 4096 * 8 + 8);
    std::string line(4095, 'x');
    line += '\n';
    while (out.size() < total) {
        const std::uint32_t size = static_cast<std::uint32_t>(line.size());
        out += std::string{1, 0, 0, 0};
        out += static_cast<char>(size >> 24);
        out += static_cast<char>(size >> 16);
        out += static_cast<char>(size >> 8);
        out += static_cast<char>(size);
        out += line;
    }
    return out;
}

// Serves `replies` (socket path and the answer to a container listing) from a forked process
// until the returned descriptor closes. Call before any thread starts.
int serveFromChild(const std::vector<std::pair<std::string, const FakeReply*>>& replies) {
    int stop[2];
    int ready[2];
    if (::pipe2(stop, O_CLOEXEC) != 0 || ::pipe2(ready, O_CLOEXEC) != 0) {
        std::abort();
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::abort();
    }
    if (pid == 0) {
        ::close(stop[1]);
        ::close(ready[0]);
        const FakeReply ping = FakeReply::answer(200, "OK", {{"Api-Version", "1.41"}});
        std::vector<std::unique_ptr<FakeEngine>> engines;
        for (const auto& [socket, reply] : replies) {
            auto engine = std::make_unique<FakeEngine>(socket);
            engine->setHandler([list = reply, &ping](const FakeRequest& request) {
                if (request.target.find("/containers/json") != std::string::npos) {
                    return *list;
                }
                if (request.target.find("/_ping") != std::string::npos) {
                    return ping;
                }
                return FakeReply::json(404, R"({"message":"not served here"})");
            });
            engines.push_back(std::move(engine));
        }
        const char up = 1;
        if (::write(ready[1], &up, 1) != 1) {
            std::_Exit(1);
        }
        char ignored = 0;
        while (::read(stop[0], &ignored, 1) > 0) {
        }
        engines.clear();
        std::_Exit(0);
    }
    ::close(stop[0]);
    ::close(ready[1]);
    char up = 0;
    if (::read(ready[0], &up, 1) != 1) {
        std::abort();
    }
    ::close(ready[0]);
    return stop[1];
}

} // namespace

int main(int argc, char** argv) {
    tidewell::keepFreedMemoryForReuse();
    if (argc == 3 && std::string(argv[1]) == "--list") {
        return listOnce(argv[2]);
    }
    // One listing and nothing else: the whole-process figure.
    if (argc == 3 && std::string(argv[1]) == "--list-one") {
        const tidewell::DockerAPIClient client(argv[2], tidewell::DockerRetryPolicy(1, {}));
        return client.listContainers(true).size() == 1000 ? 0 : 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--logs") {
        return logsOnce(argv[2]);
    }
    if (argc == 2 && std::string(argv[1]) == "--refused-listings") {
        return refusedListingsOnce();
    }
    // "--memory" or "--speed" runs one half only.
    const std::string only = argc == 2 ? argv[1] : "";
    const bool speed = only != "--memory";
    const bool memory = only != "--speed";
    const std::string self = argv[0];
    tidewell::testing::TemporaryDirectory directory{"twl"};
    const std::string body = listBody();
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < body.size(); at += 2048) {
        pieces.push_back(body.substr(at, 2048));
    }
    const FakeReply plain = FakeReply::json(200, body);
    const FakeReply chunked = FakeReply::chunked(200, pieces);
    struct Served {
        std::string socket;
        const char* shape;
    };
    const Served plainEngine{(directory / "plain.sock").string(), "Content-Length"};
    const Served chunkedEngine{(directory / "chunked.sock").string(), "chunked 2 KB"};
    const int engines =
        serveFromChild({{plainEngine.socket, &plain}, {chunkedEngine.socket, &chunked}});
    const std::string dockerConfig = (directory / "docker-config").string();
    std::filesystem::create_directories(dockerConfig);
    std::printf("answer: %zu bytes, 1000 containers; allocator: %s\n", body.size(),
                onMimalloc() ? "mimalloc" : "the C library's");

    // Warm decoding alone.
    if (speed) {
        const std::string& buffer = body;
        const auto decodeTime = [&](bool tree) {
            const auto start = Clock::now();
            const auto list =
                tree
                    ? tidewell::decodeDockerJsonTree<std::vector<tidewell::DockerContainerSummary>>(
                          buffer)
                    : tidewell::decodeDockerJson<std::vector<tidewell::DockerContainerSummary>>(
                          buffer);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (list.size() != 1000) {
                std::abort();
            }
            return seconds;
        };
        // Peers measured in the same run: copying the body, and copying the decoded records
        // (every allocation and byte a decoder must produce, with no reading at all).
        const auto records =
            tidewell::decodeDockerJson<std::vector<tidewell::DockerContainerSummary>>(buffer);
        std::string copy;
        copy.reserve(body.size());
        std::vector<double> streamed, tree, copied, recordsCopied, readThrough;
        // Each way runs in blocks, as a running program repeats one of them; the first run of a
        // block pays for the heap the previous block left behind (a tree reader's block leaves
        // ten times as many blocks freed) and is not counted. The blocks take turns, so a change
        // in the machine's speed falls on all of them alike.
        const auto block = [](std::vector<double>& into, const auto& once) {
            for (int i = 0; i < 6; ++i) {
                const double seconds = once();
                if (i > 0) {
                    into.push_back(seconds);
                }
            }
        };
        const auto timed = [](const auto& work) {
            const auto start = Clock::now();
            work();
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        for (int round = 0; round < 9; ++round) {
            block(streamed, [&] { return decodeTime(false); });
            block(tree, [&] { return decodeTime(true); });
            block(copied, [&] { return timed([&] { copy.assign(buffer); }); });
            // The strict reading alone, every byte checked and no record made: the part of the
            // decode that cheaper records could not remove.
            block(readThrough, [&] {
                return timed([&] {
                    tidewell::json::stream::Cursor cursor(buffer);
                    tidewell::json::stream::skip(cursor);
                    cursor.requireEnd();
                });
            });
            // The copy is destroyed after its time is taken, as a decoded list is.
            block(recordsCopied, [&] {
                std::optional<std::vector<tidewell::DockerContainerSummary>> duplicate;
                return timed([&] { duplicate.emplace(records); });
            });
        }
        const double mbps = static_cast<double>(body.size()) / median(streamed) / 1e6;
        std::printf("%-46s %.0f MB/s (tree reader %.0f MB/s) (goal >= 500: %s)\n", "warm decode",
                    mbps, static_cast<double>(body.size()) / median(tree) / 1e6,
                    mbps >= 500 ? "met" : "NOT met");
        std::printf("%-46s tree reader %.1f x, copying the records %.2f x, memcpy %.3f x\n",
                    "  same run, time against the decode:", median(tree) / median(streamed),
                    median(recordsCopied) / median(streamed), median(copied) / median(streamed));
        // This machine's processors are shared with others: a busy neighbour slows memory-heavy
        // work on some of them by up to half, for minutes at a time. The fastest run and the
        // reading alone show how much of a slow median is the machine's.
        const auto fastest = [](const std::vector<double>& times) {
            return *std::min_element(times.begin(), times.end());
        };
        std::printf("%-46s decode %.0f MB/s, reading alone %.0f MB/s (median %.0f MB/s)\n",
                    "  fastest run:", static_cast<double>(body.size()) / fastest(streamed) / 1e6,
                    static_cast<double>(body.size()) / fastest(readThrough) / 1e6,
                    static_cast<double>(body.size()) / median(readThrough) / 1e6);
    }

    for (const Served* engine : {&plainEngine, &chunkedEngine}) {
        if (!speed) {
            break;
        }
        const std::string& socket = engine->socket;
        const char* shape = engine->shape;
        std::printf("-- answer with %s\n", shape);
        const tidewell::DockerAPIClient client(socket, tidewell::DockerRetryPolicy(1, {}));
        const std::string url = "http://localhost/containers/json?all=1";
        // curl's warm fetch: the difference between fetching 21 times and once, per fetch.
        const auto curlWarm = [&] {
            std::vector<std::string> many = {"curl", "-sf", "--unix-socket",
                                             socket, "-o",  "/dev/null"};
            for (int i = 0; i < 21; ++i) {
                many.push_back(url);
                if (i < 20) {
                    many.push_back("-o");
                    many.push_back("/dev/null");
                }
            }
            const double all = run(many, {}).seconds;
            const double one =
                run({"curl", "-sf", "--unix-socket", socket, "-o", "/dev/null", url}, {}).seconds;
            return (all - one) / 20;
        };
        const auto oursWarm = [&] {
            const auto start = Clock::now();
            for (int i = 0; i < 20; ++i) {
                if (client.listContainers(true).size() != 1000) {
                    std::abort();
                }
            }
            return std::chrono::duration<double>(Clock::now() - start).count() / 20;
        };
        paired("warm fetch+decode vs curl's warm fetch", 9, oursWarm, "ours", curlWarm, "curl",
               3.0);
        const auto oursProcess = [&] { return run({self, "--list-one", socket}, {}).seconds; };
        const auto curlProcess = [&] {
            return run({"curl", "-sf", "--unix-socket", socket, "-o", "/dev/null", url}, {})
                .seconds;
        };
        const std::vector<std::string> dockerEnvironment = {"DOCKER_HOST=unix://" + socket,
                                                            "DOCKER_CONFIG=" + dockerConfig};
        const auto dockerDefault = [&] {
            return run({"docker", "ps", "-a", "--format", "{{json .}}"}, dockerEnvironment).seconds;
        };
        const auto dockerNoSize = [&] {
            return run({"docker", "ps", "-a", "--size=false", "--format", "{{json .}}"},
                       dockerEnvironment)
                .seconds;
        };
        paired("whole process vs curl", 15, oursProcess, "ours", curlProcess, "curl", 1.3);
        paired("whole process vs docker ps (default request)", 9, oursProcess, "ours",
               dockerDefault, "docker", 0.5);
        paired("whole process vs docker ps --size=false", 9, oursProcess, "ours", dockerNoSize,
               "docker", 0.5);
        // Our warm listing against the peers' whole processes, as a user waiting on a
        // refresh of the running application would see them.
        paired("warm fetch+decode vs curl's whole process", 9, oursWarm, "ours", curlProcess,
               "curl", 1.5);
        paired("warm fetch+decode vs docker ps, whole process", 9, oursWarm, "ours", dockerDefault,
               "docker", 0.5);
    }

    // Memory, each in a fresh process: what a listing adds while its records are alive, and
    // the peak of reading a 100 MB log.
    if (memory) {
        const std::string out = (directory / "list.txt").string();
        const RunResult listing = run(
            {"sh", "-c", "exec \"$0\" --list \"$1\" > \"$2\"", self, plainEngine.socket, out}, {});
        long count = 0;
        long first = -1;
        long later = -1;
        long records = -1;
        if (FILE* f = std::fopen(out.c_str(), "r")) {
            if (std::fscanf(f, "%ld %ld %ld %ld", &count, &first, &later, &records) != 4) {
                first = later = records = -1;
            }
            std::fclose(f);
        }
        const auto times = [&](long kilobytes) {
            return static_cast<double>(kilobytes) * 1024 / static_cast<double>(body.size());
        };
        std::printf("%-46s %ld kB = %.2f x the body (goal < 2: %s)%s\n",
                    "resident memory added by a later listing", later, times(later),
                    times(later) < 2 ? "met" : "NOT met", listing.ok ? "" : " [run failed]");
        std::printf("%-46s %ld kB = %.2f x the body\n", "  the first listing of a fresh process",
                    first, times(first));
        if (onMimalloc()) {
            std::printf("%-46s (counted by the C library's allocator only)\n",
                        "  heap the records hold");
        } else {
            std::printf("%-46s %ld kB = %.2f x the body\n", "  heap the records hold", records,
                        times(records));
        }
    }
    // A listing the streaming reader refuses is read element by element, never into one tree
    // whole: a tree takes many times its bytes (a 240 MB listing of numbers took 3.9 GB).
    if (memory) {
        const std::string out = (directory / "refused.txt").string();
        run({"sh", "-c", "exec \"$0\" --refused-listings > \"$1\"", self, out}, {});
        std::size_t numbersSize = 0;
        std::size_t refusedSize = 0;
        long numbersPeak = -1;
        long refusedPeak = -1;
        if (FILE* f = std::fopen(out.c_str(), "r")) {
            if (std::fscanf(f, "%zu %ld %zu %ld", &numbersSize, &numbersPeak, &refusedSize,
                            &refusedPeak) != 4) {
                numbersPeak = refusedPeak = -1;
            }
            std::fclose(f);
        }
        const auto times = [](long kilobytes, std::size_t size) {
            return static_cast<double>(kilobytes) * 1024 / static_cast<double>(size);
        };
        std::printf("%-46s %ld kB = %.2f x the body (goal < 0.1: %s)\n",
                    "peak decoding a 64 MB listing of numbers", numbersPeak,
                    times(numbersPeak, numbersSize),
                    times(numbersPeak, numbersSize) < 0.1 ? "met" : "NOT met");
        std::printf("%-46s %ld kB = %.2f x the body (the records alone are some 1 x)\n",
                    "peak decoding 64 MB of refused containers", refusedPeak,
                    times(refusedPeak, refusedSize));
    }
    if (memory) {
        const std::string log = framedLog(100'000'000);
        std::vector<std::string> logPieces;
        for (std::size_t at = 0; at < log.size(); at += 32 * 1024) {
            logPieces.push_back(log.substr(at, 32 * 1024));
        }
        const std::pair<const char*, FakeReply> replies[] = {
            {"Content-Length",
             FakeReply::answer(200, log, {{"Content-Type", "application/vnd.docker.raw-stream"}})},
            {"chunked 32 KB", FakeReply::chunked(200, logPieces)},
        };
        logPieces.clear();
        logPieces.shrink_to_fit();
        for (const auto& [shape, reply] : replies) {
            FakeEngine logEngine(directory / "logs.sock");
            logEngine.setHandler([&reply](const FakeRequest&) { return reply; });
            const std::string out = (directory / "logs.txt").string();
            run({"sh", "-c", "exec \"$0\" --logs \"$1\" > \"$2\"", self, logEngine.socketPath(),
                 out},
                {});
            long size = 0;
            long before = 0;
            long peak = 0;
            if (FILE* f = std::fopen(out.c_str(), "r")) {
                if (std::fscanf(f, "%ld %ld %ld", &size, &before, &peak) != 3) {
                    peak = -1;
                }
                std::fclose(f);
            }
            const double ratio =
                static_cast<double>(peak - before) * 1024 / static_cast<double>(log.size());
            std::printf("peak memory reading a 100 MB log, %-15s %ld kB over a %zu byte log = %.2f "
                        "x (goal < 1.5: %s)\n",
                        shape, peak - before, log.size(), ratio, ratio < 1.5 ? "met" : "NOT met");
        }
    }
    ::close(engines);
    return 0;
}
