// One port add and one port remove on generated compose files of about 1,000 and 10,000 lines,
// editing the last service so that the whole file is walked. Targets: under 5 ms per edit on the
// 10,000-line file, and the larger file no more than 12 times slower than the smaller one; the
// program prints both ratios after the benchmark table.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BUILD_BENCH=ON
//         -DTIDEWELL_BUILD_TESTS=OFF -DTIDEWELL_BUILD_APP=OFF    (one command line)
//   cmake --build build-bench --target ComposeFileEditorBench &&
//   build-bench/bin/ComposeFileEditorBench
#include "core/compose/ComposeFileEditor.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using tidewell::ComposeFileEditor;
using tidewell::ComposePortMapping;

// A compose file of at least `lines` lines: comments, blank lines, anchors and many services.
std::string composeFile(int lines) {
    std::string text =
        "# generated\nname: big\n\nx-common: &common\n  restart: always\n\nservices:\n";
    int count = 7;
    for (int i = 0; count < lines; ++i) {
        const std::string n = std::to_string(i);
        text += "  svc" + n +
                ":\n"
                "    <<: *common\n"
                "    image: busybox:latest\n"
                "    # ports of svc" +
                n +
                "\n"
                "    ports:\n"
                "      - \"" +
                std::to_string(10000 + i % 50000) +
                ":80\"\n"
                "    volumes:\n"
                "      - ./data" +
                n +
                ":/data\n"
                "    environment:\n"
                "      KEY: value\n"
                "\n";
        count += 11;
    }
    text += "volumes:\n  shared:\n";
    return text;
}

std::string lastService(const std::string& text) {
    const auto at = text.rfind("\n  svc");
    return text.substr(at + 3, text.find(':', at) - at - 3);
}

const ComposePortMapping added(std::nullopt, 5555, 5555, std::nullopt);

void addPort(benchmark::State& state) {
    const std::string text = composeFile(static_cast<int>(state.range(0)));
    const std::string service = lastService(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComposeFileEditor::addPort(added, service, text));
    }
}

void removePort(benchmark::State& state) {
    const std::string base = composeFile(static_cast<int>(state.range(0)));
    const std::string service = lastService(base);
    const std::string text = ComposeFileEditor::addPort(added, service, base);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComposeFileEditor::removePort(added, service, text));
    }
}

BENCHMARK(addPort)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(removePort)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The mean time of one edit, in microseconds.
template <typename Edit> double timeOf(Edit edit) {
    constexpr int rounds = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        benchmark::DoNotOptimize(edit());
    }
    const std::chrono::duration<double, std::micro> elapsed =
        std::chrono::steady_clock::now() - start;
    return elapsed.count() / rounds;
}

void printRatios() {
    const std::string small = composeFile(1000);
    const std::string large = composeFile(10000);
    const std::string smallWith = ComposeFileEditor::addPort(added, lastService(small), small);
    const std::string largeWith = ComposeFileEditor::addPort(added, lastService(large), large);
    const double addSmall =
        timeOf([&] { return ComposeFileEditor::addPort(added, lastService(small), small); });
    const double addLarge =
        timeOf([&] { return ComposeFileEditor::addPort(added, lastService(large), large); });
    const double removeSmall =
        timeOf([&] { return ComposeFileEditor::removePort(added, lastService(small), smallWith); });
    const double removeLarge =
        timeOf([&] { return ComposeFileEditor::removePort(added, lastService(large), largeWith); });
    std::printf("\nadd:    %.1f us (1,000 lines), %.1f us (10,000 lines), ratio %.2f "
                "(targets: < 5000 us, ratio <= 12)\n",
                addSmall, addLarge, addLarge / addSmall);
    std::printf("remove: %.1f us (1,000 lines), %.1f us (10,000 lines), ratio %.2f "
                "(targets: < 5000 us, ratio <= 12)\n",
                removeSmall, removeLarge, removeLarge / removeSmall);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
