// The images, volumes and networks screens over 1,000 records each: the first display (the
// screen built, shown and laid out) and a one-record change (the model's new list until the
// screen is laid out again), each printed as its time against its goal.
//
// Run by hand from a release build, with the offscreen platform:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BUILD_BENCH=ON
//   cmake --build build-bench --target ResourceScreensBench
//   QT_QPA_PLATFORM=offscreen build-bench/bin/ResourceScreensBench
// Goals: first display under 100 ms; a one-record change under 16 ms (one frame).
#include "BenchRatios.h"
#include "app/resources/ImagesView.h"
#include "app/resources/NetworksView.h"
#include "app/resources/VolumesView.h"
#include "app/state/RuntimeViewModel.h"
#include "app/state/WorkPools.h"
#include "app/support/FakeClock.h"
#include "app/support/FakeLoginAgent.h"
#include "app/support/FakeUserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>

namespace {

using namespace tidewell;

constexpr int records = 1000;

std::string hexID(int i) {
    char id[65];
    std::snprintf(id, sizeof id, "%064x", static_cast<unsigned>(i) * 2654435761u);
    return id;
}

std::vector<DockerImageSummary> images() {
    std::vector<DockerImageSummary> list;
    for (int i = 0; i < records; ++i) {
        list.push_back({"sha256:" + hexID(i),
                        std::vector<std::string>{"registry.example.com/team/app-" +
                                                 std::to_string(i) + ":2024.05"},
                        50'000'000 + i * 1000, 1'715'000'000 - i * 3600, "arm64", "linux"});
    }
    return list;
}

std::vector<DockerVolumeSummary> volumes() {
    std::vector<DockerVolumeSummary> list;
    for (int i = 0; i < records; ++i) {
        const std::string name = "stack-" + std::to_string(i) + "_data";
        list.push_back({name, "local", "/var/lib/containers/storage/volumes/" + name + "/_data",
                        "2024-05-14T09:12:44Z"});
    }
    return list;
}

std::vector<DockerNetworkSummary> networks() {
    std::vector<DockerNetworkSummary> list;
    for (int i = 0; i < records; ++i) {
        DockerNetworkSummary network;
        network.id = hexID(i);
        network.name = "stack-" + std::to_string(i) + "_default";
        network.driver = "bridge";
        network.declaredSubnet =
            "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".0/24";
        list.push_back(network);
    }
    return list;
}

// A model with no engine behind it: the benchmark sets its lists itself.
struct Model {
    WorkPools pools;
    test::FakeClock clock;
    test::FakeLoginAgent service;
    test::FakeUserDefaults defaults;
    RuntimeViewModel model{
        RuntimeViewModel::Wiring{"/nonexistent/container.sock",
                                 RuntimeViewModel::standardClient("/nonexistent/container.sock"),
                                 &pools, &clock, &service, &defaults}};
    Model() { model.setRuntimeState(RuntimeState::running()); }
};

void layOut(QWidget* view) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    (void)view;
}

template <typename View, typename Fill> void firstDisplay(benchmark::State& state, Fill fill) {
    Model model;
    fill(model.model);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto view = std::make_unique<View>(model.model);
        view->resize(1100, 720);
        view->show();
        layOut(view.get());
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        view.reset();
        QCoreApplication::processEvents();
    }
}

// Alternates between two lists that differ in one record, as a refresh after one change would.
template <typename View, typename Lists, typename Set>
void oneRecordChange(benchmark::State& state, Lists lists, Set set) {
    Model model;
    auto [before, after] = lists();
    set(model.model, before);
    View view(model.model);
    view.resize(1100, 720);
    view.show();
    layOut(&view);
    bool flip = false;
    for (auto _ : state) {
        auto next = flip ? before : after;
        flip = !flip;
        QElapsedTimer timer;
        timer.start();
        set(model.model, std::move(next));
        layOut(&view);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}

template <typename Record> auto changedAt(std::vector<Record> list, void (*change)(Record&)) {
    auto after = list;
    change(after[records / 2]);
    return std::pair{std::move(list), std::move(after)};
}

void ImagesFirstDisplay(benchmark::State& state) {
    firstDisplay<ImagesView>(state, [](RuntimeViewModel& m) { m.setImages(images()); });
}
void VolumesFirstDisplay(benchmark::State& state) {
    firstDisplay<VolumesView>(state, [](RuntimeViewModel& m) { m.setVolumes(volumes()); });
}
void NetworksFirstDisplay(benchmark::State& state) {
    firstDisplay<NetworksView>(state, [](RuntimeViewModel& m) { m.setNetworks(networks()); });
}
void ImagesOneRecordChange(benchmark::State& state) {
    oneRecordChange<ImagesView>(
        state,
        [] {
            return changedAt<DockerImageSummary>(images(),
                                                 [](DockerImageSummary& r) { *r.size += 1; });
        },
        [](RuntimeViewModel& m, std::vector<DockerImageSummary> l) { m.setImages(std::move(l)); });
}
void VolumesOneRecordChange(benchmark::State& state) {
    oneRecordChange<VolumesView>(
        state,
        [] {
            return changedAt<DockerVolumeSummary>(
                volumes(), [](DockerVolumeSummary& r) { r.mountpoint = "/mnt/moved"; });
        },
        [](RuntimeViewModel& m, std::vector<DockerVolumeSummary> l) {
            m.setVolumes(std::move(l));
        });
}
void NetworksOneRecordChange(benchmark::State& state) {
    oneRecordChange<NetworksView>(
        state,
        [] {
            return changedAt<DockerNetworkSummary>(
                networks(), [](DockerNetworkSummary& r) { r.driver = "macvlan"; });
        },
        [](RuntimeViewModel& m, std::vector<DockerNetworkSummary> l) {
            m.setNetworks(std::move(l));
        });
}

// The goals as benchmarks of their own, so each time prints as a ratio to its goal.
void Goal100ms(benchmark::State& state) {
    for (auto _ : state) {
        state.SetIterationTime(0.100);
    }
}
void Goal16ms(benchmark::State& state) {
    for (auto _ : state) {
        state.SetIterationTime(0.016);
    }
}

BENCHMARK(ImagesFirstDisplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(VolumesFirstDisplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(NetworksFirstDisplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(ImagesOneRecordChange)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VolumesOneRecordChange)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(NetworksOneRecordChange)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Goal100ms)->UseManualTime()->Iterations(1);
BENCHMARK(Goal16ms)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    tidewell::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool met = true;
    for (const char* screen : {"Images", "Volumes", "Networks"}) {
        const std::string name = screen;
        met = tidewell::bench::printRatio(reporter, name + " first display", name + "FirstDisplay",
                                          "Goal100ms", 1.0, "goal under 1") &&
              met;
        met = tidewell::bench::printRatio(reporter, name + " one-record change",
                                          name + "OneRecordChange", "Goal16ms", 1.0,
                                          "goal under 1") &&
              met;
    }
    benchmark::Shutdown();
    return met ? 0 : 1;
}
