#pragma once

#include "app/platform/JsonUserDefaults.h"
#include "app/platform/XdgAutostartAgent.h"
#include "app/state/RuntimeViewModel.h"

#include <memory>
#include <string>

namespace tidewell {

// The real pieces the model talks to, made once by the application's main and kept for as long
// as the model lives:
//
//     StandardWiring wiring(desktopWorkspace);
//     RuntimeViewModel model(wiring.wiring(RuntimeViewModel::defaultSocketPath(), true));
class StandardWiring {
public:
    // The label of the per-user agent that starts the runtime helper at login.
    static constexpr const char* agentLabel = "com.tidewell.runtime";

    // `workspace` reveals files on the desktop; it must outlive the model.
    explicit StandardWiring(Workspace* workspace);
    ~StandardWiring();
    StandardWiring(const StandardWiring&) = delete;
    StandardWiring& operator=(const StandardWiring&) = delete;

    RuntimeViewModel::Wiring wiring(std::string socketPath, bool startsRuntime);

    // The model's worker threads, for the application's bounded wait at quit.
    WorkPools& pools() { return pools_; }

private:
    Workspace* workspace_;
    WorkPools pools_;
    SystemClock clock_;
    SteadyClock monotonicClock_;
    TimerSleeper sleeper_;
    SystemCommandRunner commands_;
    SystemRuntimeShell shell_;
    SpawnHelperLauncher launcher_;
    DockerCLIContextTool dockerContext_;
    std::unique_ptr<XdgAutostartAgent> service_;
    std::unique_ptr<JsonUserDefaults> defaults_;
};

} // namespace tidewell
