#include "support/PrivateEngine.h"

#include "core/runtime/ProcessRunner.h"

#include <stdexcept>

namespace tidewell::testing {

namespace {

ProcessRunner::Result engineScript(const std::string& verb, const std::filesystem::path& folder) {
    return ProcessRunner::run(std::string(TIDEWELL_SOURCE_DIR) + "/scripts/engine.sh",
                              {verb, folder.string()}, ProcessRunner::OutputMode::capture(true),
                              std::nullopt, std::chrono::seconds(180),
                              ProcessRunner::standardGracePeriod);
}

} // namespace

PrivateEngine::PrivateEngine() {
    const auto started = engineScript("start", folder());
    if (started.status != 0) {
        // Whatever part of it did start must not outlive the test.
        try {
            engineScript("stop", folder());
        } catch (const std::exception&) {
        }
        throw std::runtime_error("the private engine did not start: " + started.output);
    }
}

PrivateEngine::~PrivateEngine() {
    try {
        engineScript("stop", folder());
    } catch (const std::exception&) {
    }
}

std::string PrivateEngine::socketPath() const {
    return (folder() / "podman.sock").string();
}

} // namespace tidewell::testing
