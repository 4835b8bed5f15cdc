// Refreshing 50 registered stacks: how long it takes, how many `docker compose` children it
// runs, and how many of them run side by side on the process pool, against the same children
// run one after another.
//
//     build-bench/bin/StackRefreshBench
//
// The real `docker` CLI runs each child; its Compose plugin is a small script that answers at
// once after a short pause (standing for Compose's own start-up) and logs when it ran.
#include "app/state/RuntimeViewModel.h"
#include "app/state/WorkPools.h"
#include "core/compose/ComposeRunner.h"
#include "core/support/AtomicFile.h"
#include "support/TemporaryDirectory.h"
#include "tests/app/support/FakeLoginAgent.h"
#include "tests/app/support/FakeUserDefaults.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tidewell {
namespace {

namespace fs = std::filesystem;

constexpr int stackCount = 50;

const char* plugin = R"(#!/bin/sh
if [ "$1" = docker-cli-plugin-metadata ]; then
    echo '{"SchemaVersion":"0.1.0","Vendor":"bench","Version":"v2.99.0"}'; exit 0
fi
echo "$(date +%s%N) 1" >> "$BENCH_LOG"
sleep 0.1
echo "$(date +%s%N) -1" >> "$BENCH_LOG"
for a in "$@"; do [ "$a" = config ] && echo '{}'; done
exit 0
)";

struct Children {
    int count = 0;
    int mostAtOnce = 0;
};

// Reads and clears the plugin's log.
Children readLog(const fs::path& log) {
    std::vector<std::pair<long long, int>> events;
    std::istringstream lines(readFileIfExists(log).value_or(""));
    long long when = 0;
    int step = 0;
    while (lines >> when >> step) {
        events.emplace_back(when, step);
    }
    fs::remove(log);
    std::sort(events.begin(), events.end());
    Children children;
    int now = 0;
    for (const auto& [at, change] : events) {
        now += change;
        children.mostAtOnce = std::max(children.mostAtOnce, now);
        children.count += change > 0 ? 1 : 0;
    }
    return children;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace
} // namespace tidewell

int main(int argc, char** argv) {
    using namespace tidewell;
    QCoreApplication app(argc, argv);
    testing::TemporaryDirectory home;
    fs::create_directories(home / "docker/cli-plugins");
    writeFileAtomically(home / "docker/cli-plugins/docker-compose", plugin, 0755);
    ::setenv("DOCKER_CONFIG", (home / "docker").c_str(), 1);
    const fs::path log = home / "children.log";
    ::setenv("BENCH_LOG", log.c_str(), 1);

    std::vector<ComposeStack> stacks;
    for (int i = 0; i < stackCount; ++i) {
        const fs::path folder = home / ("stack" + std::to_string(i));
        fs::create_directories(folder);
        writeFileAtomically(folder / "compose.yaml", "services: {}\n");
        stacks.emplace_back(Uuid::random(), "stack" + std::to_string(i), folder / "compose.yaml");
    }

    WorkPools pools;
    SystemClock clock;
    test::FakeUserDefaults defaults;
    test::FakeLoginAgent service;
    RuntimeViewModel model(RuntimeViewModel::Wiring{"/tmp/tidewell-bench.sock", nullptr, &pools,
                                                    &clock, &service, &defaults});
    model.setStacks(stacks);

    const auto start = std::chrono::steady_clock::now();
    auto refresh = model.refreshStacks();
    while (!refresh.isReady()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double refreshSeconds = seconds(std::chrono::steady_clock::now() - start);
    const Children refreshChildren = readLog(log);

    // The peer: the same children, one after another.
    const ComposeRunner runner("/tmp/tidewell-bench.sock");
    const auto peerStart = std::chrono::steady_clock::now();
    for (const auto& stack : stacks) {
        (void)runner.config(stack);
        (void)runner.status(stack);
    }
    const double peerSeconds = seconds(std::chrono::steady_clock::now() - peerStart);
    const Children peerChildren = readLog(log);

    std::printf("refreshStacks, %d stacks: %.2f s, %d docker compose children, at most %d at "
                "once (Compose pool: %d threads); message: %s\n",
                stackCount, refreshSeconds, refreshChildren.count, refreshChildren.mostAtOnce,
                pools.compose().maxThreadCount(), model.stackMessage().value_or("(none)").c_str());
    std::printf("one after another: %.2f s, %d children, at most %d at once\n", peerSeconds,
                peerChildren.count, peerChildren.mostAtOnce);
    const double ratio = refreshSeconds / peerSeconds;
    std::printf("refreshStacks / one after another = %.3f (goal <= 0.25 with 8 threads: %s)\n",
                ratio, ratio <= 0.25 ? "met" : "NOT met");
    // Child start-up times vary, so the log may see one fewer than the pool at its peak.
    const bool sideBySide = refreshChildren.mostAtOnce >= pools.compose().maxThreadCount() - 1 &&
                            refreshChildren.mostAtOnce <= pools.compose().maxThreadCount();
    std::printf("children side by side: %d (goal: up to the pool's size, %d: %s)\n",
                refreshChildren.mostAtOnce, pools.compose().maxThreadCount(),
                sideBySide ? "met" : "NOT met");
    return 0;
}
