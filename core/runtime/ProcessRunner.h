#pragma once

#include "core/support/Error.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// Why a run ended without a result of the child's own.
class ProcessRunnerError : public Error {
public:
    enum class Kind { timedOut, terminatingBeforeWait };

    // The child outlived the call's time-out and was terminated or killed.
    static ProcessRunnerError timedOut(std::string executablePath, double seconds);
    // The registry of time-bounded children was already closed: the process is quitting.
    static ProcessRunnerError terminatingBeforeWait(std::string executablePath);

    Kind kind() const { return kind_; }
    const std::string& executablePath() const { return executablePath_; }
    double seconds() const { return seconds_; }

    std::optional<std::string> description() const override;
    std::string rendering() const override;
    bool operator==(const ProcessRunnerError& other) const {
        return kind_ == other.kind_ && executablePath_ == other.executablePath_ &&
               seconds_ == other.seconds_;
    }

private:
    ProcessRunnerError(Kind kind, std::string executablePath, double seconds)
        : kind_(kind), executablePath_(std::move(executablePath)), seconds_(seconds) {}
    Kind kind_;
    std::string executablePath_;
    double seconds_;
};

// The child could not be started (missing file, not executable...): the path and the error
// number posix_spawn reported.
class ProcessLaunchError : public Error {
public:
    ProcessLaunchError(std::string executablePath, int number)
        : executablePath_(std::move(executablePath)), number_(number) {}
    const std::string& executablePath() const { return executablePath_; }
    int number() const { return number_; }
    std::optional<std::string> description() const override;
    std::string rendering() const override;
    bool operator==(const ProcessLaunchError& other) const {
        return executablePath_ == other.executablePath_ && number_ == other.number_;
    }

private:
    std::string executablePath_;
    int number_;
};

// Runs the outside commands of both programs, one child per call, blocking the caller until the
// child has ended.
//
// A child gets an argument list (never a shell line), standard input from /dev/null and only the
// descriptors 0, 1 and 2: everything else the process holds is closed in the child whether or
// not it was opened close-on-exec. A child that outlives its time-out gets SIGTERM, then after
// the grace period SIGKILL. Signals go through a pidfd, so a child that was already reaped can
// never be confused with a process that reused its number.
//
// Children that run under a time-out sit in a process-wide registry while their call runs, so
// that the application can kill them when it quits (`terminateBoundedChildren`); after that, no
// time-bounded child may keep running. This registry is the only process-wide state of the core.
class ProcessRunner {
public:
    // Where the child's standard output and standard error go.
    struct OutputMode {
        enum class Kind { capture, discard, inherit };
        Kind kind = Kind::discard;
        bool includingStandardError = false;

        // Standard output into a pipe that the runner reads; standard error into the same pipe
        // when `includingStandardError`, into /dev/null otherwise.
        static OutputMode capture(bool includingStandardError) {
            return {Kind::capture, includingStandardError};
        }
        // Both into /dev/null.
        static OutputMode discard() { return {Kind::discard, false}; }
        // Both to the caller's own standard output and standard error.
        static OutputMode inherit() { return {Kind::inherit, false}; }
        bool operator==(const OutputMode&) const = default;
    };

    struct Result {
        // The exit code, or the number of the signal that ended the child.
        int status = 0;
        // The captured bytes decoded as UTF-8 (ill-formed sequences become U+FFFD); empty unless
        // the output was captured.
        std::string output;
        bool operator==(const Result&) const = default;
    };

    using Environment = std::map<std::string, std::string>;
    using Seconds = std::chrono::duration<double>;
    // `run` as a value, for code that takes the runner as a parameter so that a test can see
    // what every tool run was given.
    using Function =
        std::function<Result(const std::string&, const std::vector<std::string>&, OutputMode,
                             const std::optional<Environment>&, std::optional<Seconds>, Seconds)>;

    // Short diagnostic commands: the tool's version and status, lsof, ps, netstat.
    static constexpr Seconds diagnosticTimeout{10.0};
    // Starting and stopping the container system.
    static constexpr Seconds lifecycleTimeout{120.0};
    // The grace period every caller in the system passes.
    static constexpr Seconds standardGracePeriod{0.5};

    // Runs `executablePath` (used as given: no search along PATH) with `arguments`; the child's
    // argv[0] is `executablePath` itself. `environment` nothing: the child inherits the caller's
    // environment; otherwise it gets exactly that map. `timeout` nothing: no limit and no
    // registration. A non-zero status is not an error.
    //
    // Throws ProcessLaunchError when the child cannot be started, ProcessRunnerError::timedOut
    // when it outlived `timeout`, ProcessRunnerError::terminatingBeforeWait after
    // `terminateBoundedChildren` (the child is started and killed at once).
    //
    // Captured output is read until end of file; once the child has ended, whatever it left in
    // the pipe is read whole, and a descendant that still holds the pipe open keeps the call at
    // most one grace period longer.
    static Result run(const std::string& executablePath, const std::vector<std::string>& arguments,
                      OutputMode output, const std::optional<Environment>& environment,
                      std::optional<Seconds> timeout, Seconds gracePeriod);

    // Closes the registry for good and kills every registered child that still runs; returns
    // how many it killed. The application calls it once, when it is about to quit.
    static int terminateBoundedChildren();

    // The number of children currently registered.
    static int outstandingBoundedChildren();
};

// The environment of this process as a map.
ProcessRunner::Environment currentEnvironment();

} // namespace tidewell
