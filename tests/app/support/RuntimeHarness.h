#pragma once

#include "app/state/RuntimeViewModel.h"
#include "core/api/UnixSocketError.h"
#include "support/TemporaryDirectory.h"
#include "tests/app/support/FakeComposeRunner.h"
#include "tests/app/support/FakeRuntimeHost.h"
#include "tests/app/support/FakeSleeper.h"
#include "tests/app/support/FakeWorkspace.h"
#include "tests/app/support/ModelHarness.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace tidewell::test {

// A model whose runtime supervision runs on fakes only: a stepped transport for the socket,
// pauses the test releases, scripted commands, fake children and a fake Docker tool. Its home
// folder and bundle ("Tidewell.app" with a helper, a bridge and the agent's property list) sit
// in a temporary folder.
struct RuntimeHarness {
    struct Options {
        bool startsRuntime = false;
        bool stageHelper = true;
        bool stageBridge = true;
        std::string bundleVersion = "7";
        // The real `docker` tool in place of the fake one.
        bool realDockerTool = false;
    };

    testing::TemporaryDirectory home{"twsup"};
    std::string bundle = (home / "Tidewell.app").string();
    std::string socket = (home / ".socktainer/container.sock").string();
    WorkPools pools;
    FakeClock clock;
    FakeMonotonicClock monotonic;
    FakeSleeper sleeper;
    FakeLoginAgent service;
    FakeUserDefaults defaults;
    FakeCommandRunner commands;
    FakeRuntimeShell shell;
    FakeHelperLauncher launcher;
    FakeDockerContextTool docker;
    FakeWorkspace workspace;
    // Stacks are read each time the runtime comes up: never by the real Compose here.
    std::shared_ptr<FakeComposeRunner> compose = std::make_shared<FakeComposeRunner>();
    std::shared_ptr<SteppedTransport> transport = std::make_shared<SteppedTransport>();
    std::unique_ptr<RuntimeViewModel> model;

    RuntimeHarness() : RuntimeHarness(Options{}) {}
    explicit RuntimeHarness(Options options) {
        const auto helpers = std::filesystem::path(bundle) / "Contents/Helpers";
        std::filesystem::create_directories(helpers);
        std::filesystem::create_directories(std::filesystem::path(bundle) /
                                            "Contents/Library/LaunchAgents");
        std::ofstream(std::filesystem::path(bundle) /
                      "Contents/Library/LaunchAgents/com.tidewell.runtime.plist")
            << "<plist/>\n";
        if (options.stageHelper) {
            std::ofstream(helpers / "TidewellRuntime") << "#!/bin/sh\nexit 0\n";
            std::filesystem::permissions(helpers / "TidewellRuntime",
                                         std::filesystem::perms::owner_all);
        }
        // The bundle's own container tool (never run: commands go to the fake runner).
        const auto tool = std::filesystem::path(bundle) / "Contents/Resources/container/bin";
        std::filesystem::create_directories(tool);
        std::ofstream(tool / "container") << "#!/bin/sh\nexit 0\n";
        std::filesystem::permissions(tool / "container", std::filesystem::perms::owner_all);
        if (options.stageBridge) {
            std::ofstream(helpers / "socktainer") << "bridge build 7\n";
        }
        auto client = std::make_shared<DockerAPIClient>(
            transport, DockerRetryPolicy(1, std::chrono::nanoseconds(0)));
        RuntimeViewModel::Wiring wiring{socket, client, &pools, &clock, &service, &defaults};
        wiring.startsRuntime = options.startsRuntime;
        wiring.sleeper = &sleeper;
        wiring.monotonicClock = &monotonic;
        wiring.commands = &commands;
        wiring.shell = &shell;
        wiring.launcher = &launcher;
        wiring.dockerContext = options.realDockerTool ? nullptr : &docker;
        wiring.workspace = &workspace;
        wiring.bundlePath = bundle;
        wiring.bundleVersion = options.bundleVersion;
        wiring.homeFolder = home.path().string();
        wiring.composeRunnerFactory = [runner = compose](const std::string&) { return runner; };
        model = std::make_unique<RuntimeViewModel>(std::move(wiring));
    }

    ~RuntimeHarness() {
        compose->releaseAll();
        model.reset();
        docker.releaseAll();
        transport->failEverything();
        pools.sockets().waitForDone();
        pools.processes().waitForDone();
        pools.compose().waitForDone();
        // Pauses still pending end now; their owners are gone and stop at once.
        while (sleeper.releaseNext()) {
        }
        drainEvents();
    }

    RuntimeViewModel& operator*() { return *model; }
    RuntimeViewModel* operator->() { return model.get(); }

    // The engine answers every request a refresh or a probe makes, with empty lists.
    void engineUp() {
        using Reply = SteppedTransport::Reply;
        transport->answer("GET /_ping", Reply::json(200, "OK"));
        transport->answer("GET /version",
                          Reply::json(200, R"({"Version":"5.0","ApiVersion":"1.41"})"));
        transport->answer("GET /info",
                          Reply::json(200, R"({"ServerVersion":"5.0","Containers":0})"));
        transport->answer("GET /images/json", Reply::json(200, "[]"));
        transport->answer("GET /containers/json?all=1", Reply::json(200, "[]"));
        transport->answer("GET /volumes", Reply::json(200, R"({"Volumes":[]})"));
        transport->answer("GET /networks", Reply::json(200, "[]"));
        transport->answer(
            "GET /system/df",
            Reply::json(200, R"({"LayersSize":0,"Images":[],"Containers":[],"Volumes":[]})"));
    }

    // Nothing listens on the socket.
    void engineDown() {
        using Reply = SteppedTransport::Reply;
        for (const char* line :
             {"GET /_ping", "GET /version", "GET /info", "GET /images/json",
              "GET /containers/json?all=1", "GET /volumes", "GET /networks", "GET /system/df"}) {
            transport->answer(line,
                              Reply::failure(UnixSocketError::systemCallFailed(ECONNREFUSED)));
        }
    }

    // Turns the event loop until the model has nothing left to do but wait for a pause.
    // Quiet twice in a row: a worker posts its result just before its pool counts it idle, so one
    // quiet look can fall between the two, with the resumption (and the work it starts) still
    // queued. A busy machine widens that gap.
    void settle() {
        int quietLooks = 0;
        runUntil([&] {
            drainEvents();
            const bool quiet = pools.sockets().activeThreadCount() == 0 &&
                               pools.processes().activeThreadCount() == 0 &&
                               pools.compose().activeThreadCount() == 0 && transport->held() == 0;
            quietLooks = quiet ? quietLooks + 1 : 0;
            return quietLooks >= 2;
        });
        drainEvents();
    }

    // Ends the oldest pause and lets the model run up to its next one.
    bool step() {
        settle();
        if (!sleeper.releaseNext()) {
            return false;
        }
        settle();
        return true;
    }

    std::string bridgePath() const { return bundle + "/Contents/Helpers/socktainer"; }
    std::string helperPath() const { return bundle + "/Contents/Helpers/TidewellRuntime"; }
    std::string logPath() const { return (home / "Library/Logs/Tidewell/runtime.log").string(); }
    std::string identityPath() const {
        return (home / "Library/Application Support/Tidewell/runtime-helper.json").string();
    }
    std::string containerTool() const {
        return bundle + "/Contents/Resources/container/bin/container";
    }

    // lsof names process 4242 as the socket's holder; ps lists it running `holderProgram`.
    void socketHeldBy(const std::string& holderProgram) {
        commands.setScript(
            [holderProgram](const std::string& path, const std::vector<std::string>& arguments) {
                if (path.find("lsof") != std::string::npos) {
                    // lsof's last argument is the socket's path.
                    return ProcessRunner::Result{0, "p4242\ncsocktainer\nn" + arguments.back() +
                                                        " type=STREAM\n"};
                }
                if (path.find("/ps") != std::string::npos) {
                    return ProcessRunner::Result{0, "    1 /sbin/init\n 4242 " + holderProgram +
                                                        " --no-check-compatibility\n"};
                }
                return ProcessRunner::Result{};
            });
    }
};

} // namespace tidewell::test
