// The application program for real, under a virtual display (Xvfb, started here when DISPLAY is
// not set), with the runtime already up in a temporary HOME and 100 containers in the engine:
//   1. cold start: from exec to the window's first painted frame (goal: under 300 ms), beside a
//      bare Qt Widgets window opened the same way (this program with --bare-window);
//   2. idle resident memory with the window shown and the 100 containers listed (goal: under
//      60 MB above the bare window);
//   3. CPU while idle with the monitor running, over 60 seconds: the program plus the children it
//      ran, as a share of one core (goal: under 1%).
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BUILD_BENCH=ON
//   cmake --build build-bench && build-bench/bin/AppIdleBench
#include "BenchRuntime.h"
#include "app/shell/FirstPaintReport.h"
#include "core/api/DockerAPIClient.h"
#include "core/runtime/BridgeOwnership.h"
#include "core/runtime/ProcessRunner.h"
#include "core/runtime/RuntimeTools.h"

#include <QApplication>
#include <QProcess>
#include <QStyleFactory>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace tidewell;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

fs::path self() {
    return fs::read_symlink("/proc/self/exe");
}

// The peer: the smallest Widgets program that opens a window the way the application does.
int bareWindow(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1100, 700);
    FirstPaintReport::installIfRequested(window);
    window.show();
    return application.exec();
}

void waitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = Steady::now() + limit;
    while (!done() && Steady::now() < end) {
        std::this_thread::sleep_for(20ms);
    }
}

ProcessRunner::Result run(const std::string& path, const std::vector<std::string>& arguments) {
    return ProcessRunner::run(path, arguments, ProcessRunner::OutputMode::capture(true),
                              std::nullopt, 120s, 0.5s);
}

std::string curl(const std::string& socket, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-s", "--max-time", "60", "--unix-socket", socket});
    return run("/usr/bin/curl", arguments).output;
}

double residentMegabytes(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

struct Launch {
    std::unique_ptr<QProcess> process;
    double firstPaintSeconds = -1;
};

// Starts `program` and waits for its "first-paint" line.
Launch launch(const QString& program, const QStringList& arguments) {
    Launch result;
    result.process = std::make_unique<QProcess>();
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TIDEWELL_REPORT_FIRST_PAINT"), QStringLiteral("1"));
    result.process->setProcessEnvironment(environment);
    result.process->setProcessChannelMode(QProcess::SeparateChannels);
    result.process->setStandardErrorFile(QProcess::nullDevice());
    const auto begin = Steady::now();
    result.process->start(program, arguments);
    QByteArray output;
    while (Steady::now() - begin < 60s && !output.contains("first-paint")) {
        if (!result.process->waitForReadyRead(1000) &&
            result.process->state() == QProcess::NotRunning) {
            break;
        }
        output += result.process->readAllStandardOutput();
    }
    if (output.contains("first-paint")) {
        result.firstPaintSeconds = std::chrono::duration<double>(Steady::now() - begin).count();
    }
    return result;
}

void end(Launch& launched) {
    launched.process->terminate();
    if (!launched.process->waitForFinished(10000)) {
        launched.process->kill();
        launched.process->waitForFinished(10000);
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--bare-window") {
        return bareWindow(argc, argv);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication application(argc, argv);
    char pattern[] = "/tmp/twappbenchXXXXXX";
    const fs::path home = ::mkdtemp(pattern);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("DOCKER_CONFIG", (home / ".docker").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    // The single-instance socket lives there: another copy of the program elsewhere on this
    // machine must not answer for the one measured.
    fs::create_directories(home / "tmp");
    ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
    const std::string socket = (home / ".socktainer/container.sock").string();
    const std::string helper =
        (bench::stagedBundle() / "Contents/Helpers/TidewellRuntime").string();
    const std::string tool =
        (bench::stagedBundle() / "Contents/Resources/container/bin/container").string();
    const QString app =
        QString::fromStdString((bench::stagedBundle() / "Contents/MacOS/TidewellApp").string());

    std::unique_ptr<QProcess> display;
    if (std::getenv("DISPLAY") == nullptr) {
        const int number = 500 + ::getpid() % 400;
        display = std::make_unique<QProcess>();
        display->start(QStringLiteral("Xvfb"),
                       {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1400x900x24"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        const std::string lock = "/tmp/.X11-unix/X" + std::to_string(number);
        waitUntil([&] { return fs::exists(lock); }, 20s);
        ::setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);

    // The runtime, up before any launch, and the engine's 100 containers.
    std::thread helperRun([&] {
        ProcessRunner::run(helper, {}, ProcessRunner::OutputMode::discard(), std::nullopt,
                           std::nullopt, 0.5s);
    });
    waitUntil([&] { return bench::answers(socket); }, 180s);
    const fs::path root = home / "rootfs";
    fs::create_directories(root / "bin");
    fs::copy_file("/bin/busybox", root / "bin/busybox");
    fs::create_symlink("busybox", root / "bin/sleep");
    run("/usr/bin/tar", {"-C", root.string(), "-cf", (home / "rootfs.tar").string(), "."});
    curl(socket, {"-X", "POST", "-H", "Content-Type: application/x-tar", "--data-binary",
                  "@" + (home / "rootfs.tar").string(),
                  "http://d/images/create?fromSrc=-&repo=localhost/busybox&tag=latest"});
    for (int i = 0; i < 100; ++i) {
        curl(socket, {"-X", "POST", "-H", "Content-Type: application/json", "-d",
                      R"({"Image":"localhost/busybox:latest","Cmd":["sleep","600"]})",
                      "http://d/containers/create?name=idle-" + std::to_string(i)});
    }
    const auto listed = curl(socket, {"http://d/containers/json?all=1"});
    size_t count = 0;
    for (auto at = listed.find("\"Id\""); at != std::string::npos;
         at = listed.find("\"Id\"", at + 1)) {
        ++count;
    }
    std::printf("engine: %zu containers\n", count);

    // 1. Cold start, five launches each; the first of each warms the page cache.
    std::vector<double> appStarts;
    std::vector<double> bareStarts;
    for (int i = 0; i < 6; ++i) {
        auto launched = launch(app, {});
        if (i > 0 && launched.firstPaintSeconds >= 0) {
            appStarts.push_back(launched.firstPaintSeconds);
        }
        end(launched);
        auto bare =
            launch(QString::fromStdString(self().string()), {QStringLiteral("--bare-window")});
        if (i > 0 && bare.firstPaintSeconds >= 0) {
            bareStarts.push_back(bare.firstPaintSeconds);
        }
        end(bare);
    }
    const double appStart = median(appStarts);
    const double bareStart = median(bareStarts);
    std::printf("cold start to first paint: application %.0f ms (goal under 300 ms: %s), bare "
                "window %.0f ms, application / bare = %.2f (%zu runs each)\n",
                appStart * 1000, appStart < 0.3 ? "met" : "NOT met", bareStart * 1000,
                bareStart > 0 ? appStart / bareStart : 0.0, appStarts.size());

    // 2. and 3. Idle, with the window shown and the containers listed.
    auto bare = launch(QString::fromStdString(self().string()), {QStringLiteral("--bare-window")});
    std::this_thread::sleep_for(3s);
    const double bareMegabytes = residentMegabytes(bare.process->processId());
    end(bare);
    auto launched = launch(app, {});
    // The start's refresh lists every container; the monitor then runs every 3 seconds.
    std::this_thread::sleep_for(15s);
    const qint64 pid = launched.process->processId();
    const double appMegabytes = residentMegabytes(pid);
    std::printf("idle resident memory: application %.1f MB, bare window %.1f MB, above it %.1f MB "
                "(goal under 60 MB: %s), application / bare = %.2f\n",
                appMegabytes, bareMegabytes, appMegabytes - bareMegabytes,
                appMegabytes - bareMegabytes < 60 ? "met" : "NOT met",
                appMegabytes / bareMegabytes);
    const double before = bench::processCpuSeconds(pid, true);
    const auto begin = Steady::now();
    std::this_thread::sleep_for(60s);
    const double spent = bench::processCpuSeconds(pid, true) - before;
    const double wall = std::chrono::duration<double>(Steady::now() - begin).count();
    std::printf("idle CPU with the monitor running: %.3f s over %.0f s = %.2f%% of a core (goal "
                "under 1%%: %s)\n",
                spent, wall, 100 * spent / wall, 100 * spent / wall < 1 ? "met" : "NOT met");
    end(launched);

    if (auto holder = BridgeOwnership::holder(
            run(std::string(RuntimeTools::lsofPath), RuntimeTools::lsofArguments(socket)).output);
        holder && *holder != ::getpid()) {
        ::kill(*holder, SIGTERM);
    }
    waitUntil([&] { return !bench::answers(socket); }, 30s);
    helperRun.join();
    run(tool, {"system", "stop"});
    if (display) {
        display->terminate();
        display->waitForFinished(5000);
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
