#pragma once

#include "core/runtime/ProcessRunner.h"
#include "core/runtime/RuntimeProcessConfiguration.h"

#include <chrono>
#include <functional>
#include <string>

namespace tidewell {

// The runtime helper program: sends its output to the runtime log, starts the container system,
// waits for its API server, then adopts a bridge that already answers on the Docker socket (or
// leaves a foreign one alone), or clears a stale socket file and runs the bridge in the
// foreground until it ends. It never restarts the bridge and installs no signal handlers.
class TidewellRuntime {
public:
    using Sleep = std::function<void(std::chrono::seconds)>;
    using Run = ProcessRunner::Function;

    // The program's entry: 0 when a bridge already answered or the bridge it ran ended with 0,
    // 1 after the unsupported-version line or an error line.
    static int main(int argc, char** argv);

    // Appends standard output and standard error to ~/Library/Logs/Tidewell/runtime.log and
    // writes the header line; when the log cannot be opened, output stays where it was.
    static void redirectOutputToRuntimeLog(const std::string& home);

    // TIDEWELL_SOCKTAINER_PATH (even empty), else "socktainer" beside the running executable,
    // else beside argv[0] taken from `workingDirectory`.
    static std::string socktainerPath(const ProcessRunner::Environment& environment,
                                      const std::optional<std::string>& executablePath,
                                      const std::string& argumentZero,
                                      const std::string& workingDirectory);

    // The steps after the configuration: the version check, then `runRuntime`; the exit status,
    // after the unsupported-version line or the error line on standard error when it is 1.
    static int runConfigured(const RuntimeProcessConfiguration& configuration, const Sleep& sleep,
                             const Run& run);

    // Starts the container system, waits for it, probes the socket and either returns (a bridge
    // answers, or another program listens there) or runs the bridge until it ends. Every tool
    // runs through `run`. Throws on failure, also when the socket's folder is not a real folder
    // of this user's own.
    static void runRuntime(const RuntimeProcessConfiguration& configuration, const Sleep& sleep,
                           const Run& run);

    // Up to 30 status calls, sleeping one second after each one that did not show a running
    // API server; throws RuntimeProcessError::notReady with the last status output.
    static void waitForContainerSystem(const std::string& executablePath, const Sleep& sleep,
                                       const Run& run = ProcessRunner::run);

    // The header line: "--- TidewellRuntime started 2026-03-01T09:15:02Z ---".
    static std::string headerLine(std::chrono::system_clock::time_point now);
};

} // namespace tidewell
