#pragma once

#include "core/runtime/ProcessRunner.h"

#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// Runs one outside command to its end, as ProcessRunner::run does: the runtime's tool for its
// status and its life cycle, lsof and ps for the bridge's owner. Blocking: the model calls it off
// the main thread (except for the owner check, which runs where it is asked).
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual ProcessRunner::Result run(const std::string& executablePath,
                                      const std::vector<std::string>& arguments,
                                      ProcessRunner::OutputMode output,
                                      const std::optional<ProcessRunner::Environment>& environment,
                                      std::optional<ProcessRunner::Seconds> timeout,
                                      ProcessRunner::Seconds gracePeriod) = 0;
};

// The core's process runner.
class SystemCommandRunner final : public CommandRunner {
public:
    ProcessRunner::Result run(const std::string& executablePath,
                              const std::vector<std::string>& arguments,
                              ProcessRunner::OutputMode output,
                              const std::optional<ProcessRunner::Environment>& environment,
                              std::optional<ProcessRunner::Seconds> timeout,
                              ProcessRunner::Seconds gracePeriod) override {
        return ProcessRunner::run(executablePath, arguments, output, environment, timeout,
                                  gracePeriod);
    }
};

} // namespace tidewell
