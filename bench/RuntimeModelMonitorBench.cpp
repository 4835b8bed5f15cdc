// The model's supervision over the staged bundle, for real (podman under a temporary HOME):
//   1. the start: from the model's creation to "Runtime ready." with the runtime installed,
//      beside the helper's own start to the socket answering (the model polls once a second, so
//      it can trail by up to one second);
//   2. the monitor loop at the window's 3-second interval for 60 seconds: CPU time of this
//      process plus the children it ran, as a share of one core (goal: under 1%), and the
//      engine's and bridge's CPU time with the loop beside 60 seconds without it (goal: no
//      measurable difference);
//   3. the cost of each child the loop runs, alone.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BUILD_BENCH=ON
//   cmake --build build-bench && build-bench/bin/RuntimeModelMonitorBench
#include "BenchRuntime.h"
#include "app/state/RuntimeViewModel.h"
#include "app/state/StandardWiring.h"
#include "core/runtime/BridgeOwnership.h"
#include "core/runtime/DockerCLI.h"
#include "core/runtime/RuntimeTools.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace tidewell;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

void turnUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = Steady::now() + limit;
    while (!done() && Steady::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(5ms);
    }
}

// Blocks in the event loop for the whole span: a polling wait would add its own wake-ups to
// the CPU time measured below.
void turnFor(std::chrono::seconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

std::optional<int> socketHolder(const std::string& socket) {
    const auto lsof =
        ProcessRunner::run(std::string(RuntimeTools::lsofPath), RuntimeTools::lsofArguments(socket),
                           ProcessRunner::OutputMode::capture(false), std::nullopt, 10s, 0.5s);
    return BridgeOwnership::holder(lsof.output);
}

double usageSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

double childrenSeconds() {
    return usageSeconds(RUSAGE_CHILDREN);
}

double selfAndChildrenSeconds() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        total += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                 usage.ru_stime.tv_usec / 1e6;
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication application(argc, argv);
    char pattern[] = "/tmp/twmonbenchXXXXXX";
    const fs::path home = ::mkdtemp(pattern);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("DOCKER_CONFIG", (home / ".docker").c_str(), 1);
    const std::string socket = (home / ".socktainer/container.sock").string();
    const std::string helper =
        (bench::stagedBundle() / "Contents/Helpers/TidewellRuntime").string();
    const std::string tool =
        (bench::stagedBundle() / "Contents/Resources/container/bin/container").string();
    const auto stopBridge = [&] {
        if (auto holder = socketHolder(socket); holder && *holder != ::getpid()) {
            ::kill(*holder, SIGTERM);
        }
        turnUntil([&] { return !bench::answers(socket); }, 30s);
    };

    // 1. The helper's own start, then the model's (the runtime installed by then).
    auto begin = Steady::now();
    std::thread helperRun([&] {
        ProcessRunner::run(helper, {}, ProcessRunner::OutputMode::discard(), std::nullopt,
                           std::nullopt, 0.5s);
    });
    turnUntil([&] { return bench::answers(socket); }, 180s);
    const double helperStart = std::chrono::duration<double>(Steady::now() - begin).count();
    stopBridge();
    helperRun.join();
    ProcessRunner::run(tool, {"system", "stop"}, ProcessRunner::OutputMode::discard(), std::nullopt,
                       120s, 0.5s);

    StandardWiring wiring(nullptr);
    begin = Steady::now();
    auto modelWiring = wiring.wiring(socket, true);
    // This program is not inside the bundle: name it.
    modelWiring.bundlePath = bench::stagedBundle().string();
    RuntimeViewModel model(std::move(modelWiring));
    turnUntil(
        [&] { return model.runtimeMessage() == std::optional<std::string>("Runtime ready."); },
        180s);
    const double modelStart = std::chrono::duration<double>(Steady::now() - begin).count();
    turnUntil([&] { return !model.isLoading() && !model.isStarting(); }, 60s);
    std::printf("start: model %.2f s, helper alone %.2f s, model / helper = %.2f\n", modelStart,
                helperStart, modelStart / helperStart);

    // 2. The monitor loop's cost.
    std::ifstream pidFile(home / ".tidewell-container/service.pid");
    int engine = 0;
    pidFile >> engine;
    const int bridge = socketHolder(socket).value_or(0);
    const auto engineSeconds = [&] {
        return bench::processCpuSeconds(engine, false) + bench::processCpuSeconds(bridge, false);
    };
    const auto window = 60s;

    double engineBefore = engineSeconds();
    const double appIdleBefore = selfAndChildrenSeconds();
    turnFor(window);
    const double engineIdle = engineSeconds() - engineBefore;
    const double appIdle = selfAndChildrenSeconds() - appIdleBefore;

    const double appBefore = selfAndChildrenSeconds();
    const double childrenBefore = childrenSeconds();
    engineBefore = engineSeconds();
    const auto loopBegin = Steady::now();
    model.startMonitoring(3s);
    turnFor(window);
    model.stopMonitoring();
    const double wall = std::chrono::duration<double>(Steady::now() - loopBegin).count();
    const double appLoop = selfAndChildrenSeconds() - appBefore;
    const double childrenLoop = childrenSeconds() - childrenBefore;
    const double engineLoop = engineSeconds() - engineBefore;
    std::printf("monitor: application and children %.3f s CPU over %.0f s = %.2f%% of a core "
                "(goal under 1%%)\n",
                appLoop, wall, 100.0 * appLoop / wall);
    std::printf("  of which the children it ran %.3f s; the same process without the loop %.3f s "
                "over %.0f s\n",
                childrenLoop, appIdle, std::chrono::duration<double>(window).count());
    std::printf("engine and bridge: %.3f s CPU with the loop, %.3f s without, difference %.2f%% "
                "of a core\n",
                engineLoop, engineIdle, 100.0 * (engineLoop - engineIdle) / wall);

    // 3. Where the loop's time goes: each child it runs, alone, with the runtime still up.
    const auto childCost = [](const std::function<void()>& once) {
        const int runs = 10;
        const double before = childrenSeconds();
        for (int i = 0; i < runs; ++i) {
            once();
        }
        return (childrenSeconds() - before) / runs;
    };
    const auto diagnostic = [](const std::string& path, const std::vector<std::string>& arguments) {
        return [path, arguments] {
            try {
                ProcessRunner::run(path, arguments, ProcessRunner::OutputMode::capture(false),
                                   std::nullopt, 10s, 0.5s);
            } catch (const std::exception&) {
            }
        };
    };
    const double context = childCost([] { DockerCLI::activeContext(); });
    const double status = childCost(diagnostic(tool, {"system", "status"}));
    const double lsof = childCost(
        diagnostic(std::string(RuntimeTools::lsofPath), RuntimeTools::lsofArguments(socket)));
    const double ps =
        childCost(diagnostic(std::string(RuntimeTools::psPath), RuntimeTools::psArguments()));
    std::printf("per child: docker context show %.1f ms (every cycle: %.2f%% of a core at one "
                "per 3 s); container system status %.1f ms, lsof %.1f ms, ps %.1f ms (at most "
                "once per 30 s: together %.2f%% of a core)\n",
                context * 1000, 100 * context / 3, status * 1000, lsof * 1000, ps * 1000,
                100 * (status + lsof + ps) / 30);

    stopBridge();
    ProcessRunner::run(tool, {"system", "stop"}, ProcessRunner::OutputMode::discard(), std::nullopt,
                       120s, 0.5s);
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
