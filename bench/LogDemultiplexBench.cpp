// Demultiplexing a 100 MB container log stream, beside memcpy of the same bytes, and the peak
// memory that decoding it takes.
//
// Run by hand from a release build:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BUILD_BENCH=ON
//   cmake --build build-bench --target LogDemultiplexBench && build-bench/bin/LogDemultiplexBench
// It prints each speed as a ratio to memcpy (goal: at least 0.25) and each peak as a multiple of
// the stream's size (goal: below 3).
#include "core/api/DockerAPIClient.h"
#include "core/api/DockerLogDemultiplexer.h"
#include "fakes/FakeEngine.h"
#include "support/TemporaryDirectory.h"

#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::size_t kStreamSize = 100 * 1000 * 1000;

// Log lines of varying length, alternating between the two streams, one line per frame as the
// engine writes them, with an occasional non-ASCII character.
std::string makeLogStream(std::size_t size) {
    std::string out;
    out.reserve(size + 512);
    std::uint32_t line = 0;
    while (out.size() < size) {
        std::string payload = "2026-12-16T11:26:34Z worker[" + std::to_string(line) +
                              "] handled request in " + std::to_string(line % 977) + " ms";
        if (line % 50 == 0) {
            payload += " — caf\xC3\xA9";
        }
        payload.append(line % 97, '.');
        payload += '\n';
        const auto length = static_cast<std::uint32_t>(payload.size());
        out += static_cast<char>(line % 2 == 0 ? 1 : 2);
        out.append(3, '\0');
        out += static_cast<char>(length >> 24);
        out += static_cast<char>(length >> 16);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(length);
        out += payload;
        ++line;
    }
    return out;
}

const std::string& logStream() {
    static const std::string stream = makeLogStream(kStreamSize);
    return stream;
}

void BM_Memcpy(benchmark::State& state) {
    const std::string& source = logStream();
    std::string target(source.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// memcpy into a buffer allocated for each copy, as a decoder that returns a fresh result must:
// on some virtual machines the first touch of every fresh page costs more than the copy.
void BM_MemcpyFreshBuffer(benchmark::State& state) {
    const std::string& source = logStream();
    for (auto _ : state) {
        std::unique_ptr<char[]> target(new char[source.size()]);
        std::memcpy(target.get(), source.data(), source.size());
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// From a borrowed buffer: the payloads are copied once into a fresh result.
void BM_DecodeLogsView(benchmark::State& state) {
    const std::string& source = logStream();
    for (auto _ : state) {
        std::string text = tidewell::decodeLogs(std::string_view(source));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// From an owned buffer, as the client hands over a response body: decoded in place. The copy
// that refills the buffer is not timed.
void BM_DecodeLogsInPlace(benchmark::State& state) {
    const std::string& source = logStream();
    std::string buffer;
    for (auto _ : state) {
        state.PauseTiming();
        buffer = source;
        state.ResumeTiming();
        std::string text = tidewell::decodeLogs(std::move(buffer));
        benchmark::DoNotOptimize(text.data());
        state.PauseTiming();
        buffer = std::move(text);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MemcpyFreshBuffer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DecodeLogsView)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DecodeLogsInPlace)->Unit(benchmark::kMillisecond)->MinTime(1.0);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end()) {
                rates[run.benchmark_name()] = found->second.value;
            }
        }
    }
    std::map<std::string, double> rates;
};

// Kilobytes of resident memory: the current value, or the peak since the last reset.
long residentKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::strlen(field)));
        }
    }
    return -1;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Peak resident memory that `work` adds, as a multiple of the stream's size; `work` builds or
// receives the stream itself, so a reader that needs nothing beyond the raw bytes scores 1.
template <typename Work> double peakMultiple(Work work) {
    resetPeak();
    const long before = residentKilobytes("VmRSS:");
    work();
    const long peak = residentKilobytes("VmHWM:");
    return static_cast<double>(peak - before) / static_cast<double>(kStreamSize / 1024);
}

// Reads the stream as `containerLogs` does, from a fake engine in a child process (so that the
// engine's own copy of the stream is not counted): the transport's buffer, the parsed body and
// the decoded text together.
double peakMultipleThroughTheClient() {
    tidewell::testing::TemporaryDirectory directory;
    const std::string socketPath = (directory / "logs.sock").string();
    const pid_t child = ::fork();
    if (child == 0) {
        tidewell::testing::FakeEngine engine(socketPath);
        engine.setHandler([stream = makeLogStream(kStreamSize)](const auto&) {
            return tidewell::testing::FakeReply::answer(200, stream);
        });
        std::ofstream(socketPath + ".ready") << "ready";
        ::pause();
        ::_exit(0);
    }
    while (!std::filesystem::exists(socketPath + ".ready")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const tidewell::DockerAPIClient client(socketPath, tidewell::DockerRetryPolicy(1, {}));
    std::size_t length = 0;
    const double multiple =
        peakMultiple([&] { length = client.containerLogs("bench", std::nullopt).size(); });
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::printf("  (%zu bytes of text read)\n", length);
    return multiple;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    logStream();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double memcpyRate = reporter.rates["BM_Memcpy/min_time:1.000"];
    std::printf("\nspeed as a ratio to memcpy (goal >= 0.25):\n");
    for (const auto& [name, rate] : reporter.rates) {
        if (memcpyRate > 0) {
            std::printf("  %-36s %.2f\n", name.c_str(), rate / memcpyRate);
        }
    }

    std::printf("\npeak memory as a multiple of the %zu MB stream (goal < 3):\n",
                kStreamSize / 1000000);
    const double inPlace = peakMultiple([] {
        std::string owned = makeLogStream(kStreamSize);
        std::string text = tidewell::decodeLogs(std::move(owned));
        benchmark::DoNotOptimize(text.data());
    });
    std::printf("  %-36s %.2f\n", "decode an owned body in place", inPlace);
    const double throughClient = peakMultipleThroughTheClient();
    std::printf("  %-36s %.2f\n", "containerLogs from a fake engine", throughClient);
    return 0;
}
