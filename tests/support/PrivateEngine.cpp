#include "support/PrivateEngine.h"

#include "core/runtime/ProcessRunner.h"

#include <stdexcept>

namespace tidewell::testing {

namespace {

ProcessRunner::Result engineScript(const std::string& verb, const std::string& folder) {
    return ProcessRunner::run(std::string(TIDEWELL_SOURCE_DIR) + "/scripts/engine.sh",
                              {verb, folder}, ProcessRunner::OutputMode::capture(true),
                              std::nullopt, std::chrono::seconds(180),
                              ProcessRunner::standardGracePeriod);
}

} // namespace

PrivateEngine::PrivateEngine() {
    const auto started = engineScript("start", (root_ / "e").string());
    if (started.status != 0) {
        // Whatever part of it did start must not outlive the test.
        engineScript("stop", (root_ / "e").string());
        throw std::runtime_error("the private engine did not start: " + started.output);
    }
}

PrivateEngine::~PrivateEngine() {
    try {
        engineScript("stop", (root_ / "e").string());
    } catch (const std::exception&) {
    }
}

std::string PrivateEngine::socketPath() const {
    return (root_ / "e" / "podman.sock").string();
}

} // namespace tidewell::testing
