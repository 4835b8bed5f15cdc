#include "app/state/StandardWiring.h"

#include "core/runtime/MainBundle.h"
#include "core/runtime/RuntimeLaunchPlan.h"

namespace tidewell {

StandardWiring::StandardWiring(Workspace* workspace)
    : workspace_(workspace), exchanges_(std::make_shared<ExchangeCancellation>()),
      service_(std::make_unique<XdgAutostartAgent>(
          XdgAutostartAgent::defaultFolder(), agentLabel,
          RuntimeLaunchPlan(MainBundle::bundleOrExecutableFolder()).executablePath)),
      defaults_(std::make_unique<JsonUserDefaults>(JsonUserDefaults::defaultPath())) {}

StandardWiring::~StandardWiring() = default;

RuntimeViewModel::Wiring StandardWiring::wiring(std::string socketPath, bool startsRuntime) {
    std::shared_ptr<const DockerAPIClient> client =
        RuntimeViewModel::standardClient(socketPath, exchanges_);
    RuntimeViewModel::Wiring wiring{std::move(socketPath), std::move(client), &pools_, &clock_,
                                    service_.get(),        defaults_.get()};
    wiring.startsRuntime = startsRuntime;
    wiring.sleeper = &sleeper_;
    wiring.monotonicClock = &monotonicClock_;
    wiring.commands = &commands_;
    wiring.shell = &shell_;
    wiring.launcher = &launcher_;
    wiring.dockerContext = &dockerContext_;
    wiring.workspace = workspace_;
    return wiring;
}

} // namespace tidewell
