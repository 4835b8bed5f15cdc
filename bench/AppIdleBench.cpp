// The application program for real, under a virtual display (Xvfb, started here when DISPLAY is
// not set), with the runtime already up in a temporary HOME and 100 containers in the engine,
// beside a bare Qt Widgets window opened the same way (the BareWindow program beside this one,
// linked with Qt Widgets alone). The benchmark keeps a connection to the display for its whole
// run, as a desktop always has clients: Xvfb resets itself whenever its last client leaves, and
// a program started during that reset waits for it, which hid the first tens of milliseconds of
// every start. Run without a session bus, it starts one for the programs, as a desktop has one.
//   1. cold start: from exec to the window's first painted frame (goal: at most 1.15 times the
//      bare window's), with the same window showing one line of text beside them for scale;
//   2. idle resident memory with the window shown and the 100 containers listed;
//   3. CPU while idle with the window shown and the monitor running, in 30-second spans: the
//      program plus the children it ran, as a share of one core (goal: at most 0.3%), with where
//      it went: the program itself and each kind of child (from the kernel's task exit
//      statistics, which need root);
//   4. the same with the window closed to the tray, over 60 seconds (goal: 0.0%, no child
//      started: the monitor stops while no window shows);
//   5. resident memory with 1,000 containers listed and the containers screen shown (goal: at
//      most 40 MB above the bare window).
// Figures are medians with their spread (lowest to highest). On a busy machine wall times and
// CPU shares grow with the load: compare the ratios, and rerun when the machine is quiet.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BUILD_BENCH=ON
//   cmake --build build-bench && build-bench/bin/AppIdleBench
#include "BenchRuntime.h"
#include "ChildCpuRecorder.h"
#include "core/api/DockerAPIClient.h"
#include "core/runtime/BridgeOwnership.h"
#include "core/runtime/ProcessRunner.h"
#include "core/runtime/RuntimeTools.h"

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

using namespace tidewell;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

fs::path self() {
    return fs::read_symlink("/proc/self/exe");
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

// "median (lowest-highest)", each value scaled and printed with `digits` decimals.
std::string spread(const std::vector<double>& values, double scale, int digits) {
    if (values.empty()) {
        return "no runs";
    }
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.*f (%.*f-%.*f)", digits, median(values) * scale, digits,
                  *low * scale, digits, *high * scale);
    return text;
}

const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

// Creates `count` containers named idle-<first>... at once from a few threads; the engine's answer
// to the first create it refused, or nothing.
std::string createContainers(const std::string& socket, int first, int count) {
    std::atomic<int> next = first;
    std::mutex refusedLock;
    std::string refused;
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker) {
        workers.emplace_back([&] {
            for (int i = next++; i < first + count; i = next++) {
                const auto answer =
                    curl(socket, {"-X", "POST", "-H", "Content-Type: application/json", "-d",
                                  R"({"Image":"localhost/busybox:latest","Cmd":["sleep","600"]})",
                                  "http://d/containers/create?name=idle-" + std::to_string(i)});
                if (answer.find("\"Id\"") == std::string::npos) {
                    const std::lock_guard lock(refusedLock);
                    if (refused.empty()) {
                        refused = answer.empty() ? "no answer" : answer;
                    }
                }
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    return refused;
}

size_t containerCount(const std::string& socket) {
    const auto listed = curl(socket, {"http://d/containers/json?all=1"});
    size_t count = 0;
    for (auto at = listed.find("\"Id\""); at != std::string::npos;
         at = listed.find("\"Id\"", at + 1)) {
        ++count;
    }
    return count;
}

// Closes the program's window the way a window manager's close button does: WM_DELETE_WINDOW.
bool closeWindow(qint64 pid) {
    const auto found = run("/usr/bin/xdotool", {"search", "--onlyvisible", "--pid",
                                                std::to_string(pid), "--name", "^Tidewell$"});
    const auto window = static_cast<xcb_window_t>(std::strtoul(found.output.c_str(), nullptr, 10));
    if (window == 0) {
        return false;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const auto atom = [&](const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    xcb_disconnect(connection);
    return true;
}

// CPU of `pid` (and, through `recorder`, of each kind of child it ran) over `span`.
struct CpuSpan {
    double program = 0;
    double children = 0;
    double wall = 0;
    std::map<std::string, bench::ChildCpuRecorder::Kind> kinds;
    double share() const { return (program + children) / wall; }
};

CpuSpan measureCpu(qint64 pid, bench::ChildCpuRecorder& recorder, std::chrono::seconds span) {
    CpuSpan result;
    recorder.restart();
    const double own = bench::processCpuSeconds(pid, false);
    const double all = bench::processCpuSeconds(pid, true);
    const auto begin = Steady::now();
    std::this_thread::sleep_for(span);
    result.program = bench::processCpuSeconds(pid, false) - own;
    result.children = bench::processCpuSeconds(pid, true) - all - result.program;
    result.wall = std::chrono::duration<double>(Steady::now() - begin).count();
    // A child that ended a moment ago may not have reached the recorder yet.
    std::this_thread::sleep_for(500ms);
    result.kinds = recorder.kinds(static_cast<int>(pid));
    return result;
}

void printBreakdown(const std::vector<CpuSpan>& spans, bool recorded) {
    std::vector<double> program;
    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, int> started;
    double wall = 0;
    for (const auto& span : spans) {
        program.push_back(span.program / span.wall);
        wall += span.wall;
        for (const auto& [kind, figures] : span.kinds) {
            seconds[kind];
        }
    }
    for (const auto& span : spans) {
        for (auto& [kind, values] : seconds) {
            const auto found = span.kinds.find(kind);
            values.push_back(found == span.kinds.end() ? 0 : found->second.seconds / span.wall);
            started[kind] += found == span.kinds.end() ? 0 : found->second.started;
        }
    }
    std::printf("    the program itself: %s%% of a core\n", spread(program, 100, 3).c_str());
    if (!recorded) {
        std::printf("    each kind of child: not recorded (the kernel's task statistics need "
                    "root)\n");
        return;
    }
    for (const auto& [kind, values] : seconds) {
        std::printf("    %-10s %s%% of a core, %d started (one every %.1f s)\n", kind.c_str(),
                    spread(values, 100, 3).c_str(), started[kind],
                    started[kind] > 0 ? wall / started[kind] : 0.0);
    }
}

} // namespace

int main(int argc, char** argv) {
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
    const QString bareWindow =
        QString::fromStdString((self().parent_path() / "BareWindow").string());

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
    // The display stays up between launches, as a desktop's does (see the top of this file).
    xcb_connection_t* displayKeeper = xcb_connect(nullptr, nullptr);
    // A session bus, as a desktop has: without one, Qt's accessibility bridge has libdbus try to
    // start a bus (a fork and failed execs) in the first moments of every program measured.
    std::unique_ptr<QProcess> sessionBus;
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
        sessionBus = std::make_unique<QProcess>();
        sessionBus->start(QStringLiteral("dbus-daemon"),
                          {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
        if (sessionBus->waitForReadyRead(10000)) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus->readLine().trimmed().constData(), 1);
        } else {
            std::printf(
                "    (dbus-daemon did not start: the programs run without a session bus)\n");
        }
    }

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
    createContainers(socket, 0, 100);
    std::printf("engine: %zu containers\n", containerCount(socket));

    // 1. Cold start, ten launches each; the first of each warms the page cache.
    std::vector<double> appStarts;
    std::vector<double> bareStarts;
    std::vector<double> textStarts;
    for (int i = 0; i < 11; ++i) {
        const auto time = [i](std::vector<double>& starts, const QString& program,
                              const QStringList& arguments) {
            auto launched = launch(program, arguments);
            if (i > 0 && launched.firstPaintSeconds >= 0) {
                starts.push_back(launched.firstPaintSeconds);
            }
            end(launched);
        };
        time(appStarts, app, {});
        time(bareStarts, bareWindow, {});
        time(textStarts, bareWindow, {QStringLiteral("--text")});
    }
    std::vector<double> startRatios;
    for (size_t i = 0; i < std::min(appStarts.size(), bareStarts.size()); ++i) {
        startRatios.push_back(appStarts[i] / bareStarts[i]);
    }
    const double startRatio = median(appStarts) / std::max(median(bareStarts), 1e-9);
    std::printf("cold start to first paint: application %s ms, bare window %s ms; application / "
                "bare = %.2f (goal at most 1.15: %s; per launch pair %s; %zu runs each)\n",
                spread(appStarts, 1000, 0).c_str(), spread(bareStarts, 1000, 0).c_str(), startRatio,
                verdict(startRatio <= 1.15), spread(startRatios, 1, 2).c_str(), appStarts.size());
    const double textRatio = median(textStarts) / std::max(median(bareStarts), 1e-9);
    std::printf("  for scale, the bare window showing one line of text: %s ms, %.2f times the bare "
                "window; application / that = %.2f\n",
                spread(textStarts, 1000, 0).c_str(), textRatio,
                median(appStarts) / std::max(median(textStarts), 1e-9));

    // 2. to 4. Idle, with the window shown and the containers listed, then closed to the tray.
    bench::ChildCpuRecorder recorder;
    auto bare = launch(bareWindow, {});
    std::this_thread::sleep_for(3s);
    const double bareMegabytes = residentMegabytes(bare.process->processId());
    end(bare);
    auto launched = launch(app, {});
    // The start's refresh lists every container; the monitor then runs every 3 seconds.
    std::this_thread::sleep_for(15s);
    const qint64 pid = launched.process->processId();
    const double appMegabytes = residentMegabytes(pid);
    std::printf("idle resident memory, 100 containers: application %.1f MB, bare window %.1f MB, "
                "above it %.1f MB\n",
                appMegabytes, bareMegabytes, appMegabytes - bareMegabytes);
    // Six spans of 30 seconds: each holds one round of the 30-second diagnostics.
    std::vector<CpuSpan> shown;
    std::vector<double> shownShares;
    for (int i = 0; i < 6; ++i) {
        shown.push_back(measureCpu(pid, recorder, 30s));
        shownShares.push_back(shown.back().share());
    }
    const double shownShare = median(shownShares);
    std::printf("idle CPU, window shown, monitor running: %s%% of a core, program and children "
                "(goal at most 0.3%%: %s; %zu spans of 30 s)\n",
                spread(shownShares, 100, 3).c_str(), verdict(shownShare <= 0.003), shown.size());
    printBreakdown(shown, recorder.available());

    const bool closed = closeWindow(pid);
    // A cycle under way when the window closed may still finish its steps.
    std::this_thread::sleep_for(5s);
    const auto hidden = measureCpu(pid, recorder, 60s);
    int hiddenChildren = 0;
    for (const auto& [kind, figures] : hidden.kinds) {
        hiddenChildren += figures.started;
    }
    const bool hiddenMet =
        hidden.share() < 0.0005 && (!recorder.available() || hiddenChildren == 0);
    std::printf("idle CPU, window closed to the tray: %.3f%% of a core over %.0f s, %s children "
                "started (goal 0.0%% and none: %s)%s\n",
                100 * hidden.share(), hidden.wall,
                recorder.available() ? std::to_string(hiddenChildren).c_str() : "uncounted",
                verdict(hiddenMet), closed ? "" : " [the window could not be closed]");
    if (recorder.lostSome()) {
        std::printf("    (the kernel dropped some task statistics: the breakdown is short)\n");
    }
    end(launched);

    // 5. Resident memory with 1,000 containers listed and the containers screen shown.
    // Podman's container locks are shared by every engine of this user on the machine: engines
    // that were killed with containers still in them keep theirs, and fewer can be made here.
    const auto refused = createContainers(socket, 100, 900);
    const size_t many = containerCount(socket);
    if (many < 1000) {
        std::printf("    (the engine made only %zu containers; it answered: %s)\n", many,
                    refused.c_str());
    }
    auto crowded = launch(app, {});
    std::this_thread::sleep_for(20s);
    const double crowdedMegabytes = residentMegabytes(crowded.process->processId());
    end(crowded);
    std::printf("resident memory, %zu containers listed on the containers screen: application "
                "%.1f MB, bare window %.1f MB, above it %.1f MB (goal at most 40 MB: %s)\n",
                many, crowdedMegabytes, bareMegabytes, crowdedMegabytes - bareMegabytes,
                verdict(crowdedMegabytes - bareMegabytes <= 40));

    // Every container holds one of the engine's locks, which all engines of this user on the
    // machine share (2,048 in all): they go before the runtime does, or other engines run out.
    curl(socket, {"-X", "POST", "http://d/containers/prune"});
    if (auto holder = BridgeOwnership::holder(
            run(std::string(RuntimeTools::lsofPath), RuntimeTools::lsofArguments(socket)).output);
        holder && *holder != ::getpid()) {
        ::kill(*holder, SIGTERM);
    }
    waitUntil([&] { return !bench::answers(socket); }, 30s);
    helperRun.join();
    run(tool, {"system", "stop"});
    xcb_disconnect(displayKeeper);
    if (sessionBus) {
        sessionBus->terminate();
        sessionBus->waitForFinished(5000);
    }
    if (display) {
        display->terminate();
        display->waitForFinished(5000);
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
