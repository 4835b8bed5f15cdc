#pragma once

#include "app/platform/JsonUserDefaults.h"
#include "app/platform/XdgAutostartAgent.h"
#include "app/state/RuntimeViewModel.h"
#include "core/api/ExchangeCancellation.h"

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

    // Ends every engine exchange of the models wired here, those in flight and any begun later,
    // with CancellationError; for quit. Safe from any thread.
    void cancelEngineExchanges() { exchanges_->cancel(); }

private:
    Workspace* workspace_;
    WorkPools pools_;
    std::shared_ptr<ExchangeCancellation> exchanges_;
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
