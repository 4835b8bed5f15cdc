// The containers screen with many containers: its first display, and the redraw after one
// container changed state, each timed from the model's change to the list laid out and painted,
// for 100 containers in 5 projects and 1,000 in 50.
//
// Run by hand from a release build:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BUILD_BENCH=ON
//   cmake --build build-bench --target ContainersViewBench
//   QT_QPA_PLATFORM=offscreen build-bench/bin/ContainersViewBench
// Goals: first display of 1,000 under 100 ms; one change under 16 ms (one frame), and a change
// among 1,000 costing at most twice a change among 100.
#include "BenchRatios.h"
#include "app/resources/ContainerFixtures.h"
#include "app/resources/ContainersView.h"
#include "app/state/RuntimeViewModel.h"
#include "app/support/FakeClock.h"
#include "app/support/FakeLoginAgent.h"
#include "app/support/FakeUserDefaults.h"
#include "app/support/FakeWorkspace.h"

#include <QApplication>
#include <cstdlib>

namespace {

using namespace tidewell;

// A model that never talks to an engine: the benchmark writes its container list.
struct Harness {
    WorkPools pools;
    test::FakeClock clock;
    test::FakeLoginAgent service;
    test::FakeUserDefaults defaults;
    test::FakeWorkspace workspace;
    RuntimeViewModel model{RuntimeViewModel::Wiring{
        "/nonexistent/bench.sock", RuntimeViewModel::standardClient("/nonexistent/bench.sock"),
        &pools, &clock, &service, &defaults}};

    Harness() { model.setRuntimeState(RuntimeState::running()); }
};

// Lets the screen lay itself out and paint, as the window would before the next frame.
void settle(QWidget& view) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    view.repaint();
}

void FirstDisplay(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Harness harness;
    harness.model.setContainers(test::manyContainers(count, count / 20));
    harness.model.setSelectedContainerID("container-1");
    for (auto _ : state) {
        ContainersView view(harness.model, harness.workspace);
        view.resize(1100, 720);
        view.show();
        settle(view);
    }
}

void OneContainerChanges(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Harness harness;
    auto containers = test::manyContainers(count, count / 20);
    harness.model.setContainers(containers);
    ContainersView view(harness.model, harness.workspace);
    view.resize(1100, 720);
    view.show();
    settle(view);
    // A container in view flips between running and stopped on each listing.
    bool running = containers[1].isRunning();
    for (auto _ : state) {
        state.PauseTiming();
        running = !running;
        containers[1].state = running ? "running" : "exited";
        auto listing = containers;
        state.ResumeTiming();
        harness.model.setContainers(std::move(listing));
        settle(view);
    }
}

// The same listings handed to a model that no screen watches: the model's own share (replacing
// and freeing its list), so that the screen's share is the difference.
void ModelAlone(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Harness harness;
    auto containers = test::manyContainers(count, count / 20);
    harness.model.setContainers(containers);
    bool running = containers[1].isRunning();
    for (auto _ : state) {
        state.PauseTiming();
        running = !running;
        containers[1].state = running ? "running" : "exited";
        auto listing = containers;
        state.ResumeTiming();
        harness.model.setContainers(std::move(listing));
    }
}

BENCHMARK(FirstDisplay)->Name("FirstDisplay100")->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstDisplay)->Name("FirstDisplay1000")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(OneContainerChanges)->Name("OneChange100")->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(OneContainerChanges)->Name("OneChange1000")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelAlone)->Name("ModelAlone100")->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelAlone)->Name("ModelAlone1000")->Arg(1000)->Unit(benchmark::kMillisecond);

void printAbsolute(const bench::RecordingReporter& reporter, const std::string& name,
                   double limitSeconds, const char* goal) {
    const auto found = reporter.seconds.find(name);
    if (found == reporter.seconds.end()) {
        std::printf("%s: not measured\n", name.c_str());
        return;
    }
    std::printf("%s: %.3f ms (%s: %s)\n", name.c_str(), found->second * 1000, goal,
                found->second <= limitSeconds ? "met" : "NOT met");
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printAbsolute(reporter, "FirstDisplay1000", 0.100, "under 100 ms");
    printAbsolute(reporter, "OneChange1000", 0.016, "under 16 ms");
    bench::printRatio(reporter, "first display, 1,000 vs 100", "FirstDisplay1000",
                      "FirstDisplay100", 10.0, "at most 10");
    bench::printRatio(reporter, "one change, 1,000 vs 100", "OneChange1000", "OneChange100", 2.0,
                      "at most 2");
    const auto& seconds = reporter.seconds;
    if (seconds.contains("OneChange100") && seconds.contains("OneChange1000") &&
        seconds.contains("ModelAlone100") && seconds.contains("ModelAlone1000")) {
        const double screen100 = seconds.at("OneChange100") - seconds.at("ModelAlone100");
        const double screen1000 = seconds.at("OneChange1000") - seconds.at("ModelAlone1000");
        std::printf("one change, the screen's own share: %.3f ms of 100, %.3f ms of 1,000\n",
                    screen100 * 1000, screen1000 * 1000);
    }
    benchmark::Shutdown();
    return 0;
}
