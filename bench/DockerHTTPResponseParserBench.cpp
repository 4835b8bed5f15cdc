// Response parsing with chunked decoding, beside memcpy of the same bytes.
//
// Run by hand from a release build:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BUILD_BENCH=ON
//   cmake --build build-bench --target DockerHTTPResponseParserBench
//   build-bench/bin/DockerHTTPResponseParserBench
// Goal: parsing runs at no less than a quarter of memcpy's speed (time ratio at most 4).
#include "BenchRatios.h"
#include "core/api/DockerHTTPResponseParser.h"

#include <cstring>
#include <string>

namespace {

// A chunked answer of about 16 MB: JSON-like text in chunks of uneven sizes, as an engine
// streams them.
const std::string& chunkedAnswer() {
    static const std::string answer = [] {
        std::string out =
            "HTTP/1.1 200 OK\r\nApi-Version: 1.41\r\nContent-Type: application/json\r\n"
            "Date: Wed, 16 Dec 2026 11:00:00 GMT\r\nTransfer-Encoding: chunked\r\n\r\n";
        const std::size_t sizes[] = {32768, 4096, 16384, 1024, 8192, 65536};
        std::size_t total = 0;
        char line[32];
        for (std::size_t i = 0; total < 16 * 1024 * 1024; ++i) {
            const std::size_t size = sizes[i % 6];
            std::snprintf(line, sizeof line, "%zx\r\n", size);
            out += line;
            for (std::size_t j = 0; j < size; ++j) {
                out.push_back(static_cast<char>("{\"Id\":\"abcdef0123456789\"},"[j % 26]));
            }
            out += "\r\n";
            total += size;
        }
        out += "0\r\n\r\n";
        return out;
    }();
    return answer;
}

void Parse(benchmark::State& state) {
    const std::string& answer = chunkedAnswer();
    for (auto _ : state) {
        auto response = tidewell::DockerHTTPResponseParser::parse(answer);
        benchmark::DoNotOptimize(response.body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(Parse)->Name("parse")->Unit(benchmark::kMillisecond)->UseRealTime();

void Memcpy(benchmark::State& state) {
    const std::string& answer = chunkedAnswer();
    std::string copy(answer.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), answer.data(), answer.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(Memcpy)->Name("memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tidewell::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    tidewell::bench::printRatio(reporter, "chunked parsing vs memcpy", "parse", "memcpy", 4.0,
                                "at most 4, a quarter of memcpy's speed");
    benchmark::Shutdown();
    return 0;
}
