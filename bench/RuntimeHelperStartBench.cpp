// The runtime helper's own time from its start to starting the bridge, with a `container` tool
// that answers at once and a bridge that ends at once (so the run ends where the bridge starts),
// beside the peer that dominates it: the lsof and ps runs of the ownership check alone.
// Should stay under 200 ms.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BUILD_BENCH=ON
//   cmake --build build-bench && build-bench/bin/RuntimeHelperStartBench
#include "core/runtime/ProcessRunner.h"
#include "core/runtime/RuntimeTools.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace tidewell;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Setup {
    fs::path home;
    std::string helper;
    std::string tool;

    Setup() {
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        buffer[length > 0 ? length : 0] = '\0';
        helper = (fs::path(buffer).parent_path().parent_path() /
                  "Tidewell.app/Contents/Helpers/TidewellRuntime")
                     .string();
        char pattern[] = "/tmp/twbenchXXXXXX";
        home = ::mkdtemp(pattern);
        tool = (home / "container").string();
        std::ofstream(tool) << "#!/bin/sh\n"
                               "case \"$1 $2\" in\n"
                               "'--version ') echo 'container CLI version 1.2.2' ;;\n"
                               "'system status') echo 'apiserver is running' ;;\n"
                               "esac\n";
        fs::permissions(tool, fs::perms::owner_all);
    }
    ~Setup() {
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    ProcessRunner::Environment environment() const {
        return {{"HOME", home.string()},
                {"PATH", "/usr/bin:/bin"},
                {"TIDEWELL_CONTAINER_PATH", tool},
                {"TIDEWELL_SOCKTAINER_PATH", "/bin/true"}};
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

std::vector<double> helperTimes;
std::vector<double> peerTimes;

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void HelperStartToBridge(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto result = ProcessRunner::run(
            setup().helper, {}, ProcessRunner::OutputMode::discard(), setup().environment(),
            std::chrono::seconds(30), ProcessRunner::standardGracePeriod);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (result.status != 0) {
            state.SkipWithError("the helper failed; is the bundle staged?");
            return;
        }
        helperTimes.push_back(seconds);
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(HelperStartToBridge)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void OwnershipToolsAlone(benchmark::State& state) {
    const auto socket = (setup().home / ".socktainer/container.sock").string();
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const auto& [tool, arguments] :
             {std::pair{std::string(RuntimeTools::lsofPath), RuntimeTools::lsofArguments(socket)},
              std::pair{std::string(RuntimeTools::psPath), RuntimeTools::psArguments()}}) {
            ProcessRunner::run(tool, arguments, ProcessRunner::OutputMode::capture(false),
                               std::nullopt, std::chrono::seconds(10),
                               ProcessRunner::standardGracePeriod);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        peerTimes.push_back(seconds);
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(OwnershipToolsAlone)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double helper = median(helperTimes) * 1000;
    const double peer = median(peerTimes) * 1000;
    std::printf("helper start to bridge: %.1f ms median (target < 200 ms: %s)\n", helper,
                helper < 200 ? "met" : "NOT met");
    std::printf("lsof + ps alone: %.1f ms median; helper / (lsof + ps) = %.2f\n", peer,
                peer > 0 ? helper / peer : 0.0);
    return 0;
}
