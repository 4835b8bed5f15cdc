#pragma once

#include "core/support/Error.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// One `docker compose` child run to its end. Both output streams are read until end of file (so
// a child that fills one pipe while the other is open never stalls), and only then is the child
// waited for. The caller's thread blocks throughout; callers run it off the main thread.
//
// A run may be given a deadline and a limit on what it prints (`Limits`). A run that outlives its
// deadline, or prints more than it may when that ends it, is stopped: SIGTERM to its whole
// process group, SIGKILL to whatever of it is left after the grace period, and the child reaped.
// Without a deadline a run lasts as long as its child keeps its output open.
//
// The child gets the argument list as given (no shell), exactly `environment`, standard input
// from /dev/null, the caller's working folder, and no descriptor beyond 0, 1 and 2. It leads a
// process group of its own, so that whatever it starts in turn ends with it.
//
// Runs in progress sit in a process-wide list while their call runs, so that the application can
// end them when it quits (`terminateRunning`); a run is never left going behind a quit.
struct ComposeProcess {
    struct Limits {
        // How long the child may run before it is stopped; nothing: as long as it likes.
        std::optional<std::chrono::milliseconds> deadline;
        // The most bytes kept of each output stream.
        std::size_t outputLimit = std::numeric_limits<std::size_t>::max();
        // Past `outputLimit`: true stops the run; false lets it go on and keeps only the latest
        // `outputLimit` bytes of the stream.
        bool stopPastOutputLimit = true;
        // How long a stopped child has between SIGTERM and SIGKILL.
        std::chrono::milliseconds gracePeriod{500};
        // Called once the child has started; the deadline then counts from its return rather
        // than from the start. Set only by tests, so that a deadline of theirs counts from a
        // point their child has said it reached, never while a slow machine is still starting
        // it. Nothing is read from the child meanwhile; it must not throw.
        std::function<void()> waitBeforeDeadline{};
    };

    enum class Ending {
        exited,          // the child ended by itself
        pastDeadline,    // stopped at the deadline
        pastOutputLimit, // stopped because it printed more than it may
    };

    struct Output {
        int status = 0;          // the exit code, or the number of the signal that ended it
        std::string output;      // standard output (and standard error, when combined)
        std::string errorOutput; // standard error when kept separate; empty otherwise
        Ending ending = Ending::exited;
        bool outputCut = false; // earlier bytes of a stream were dropped to stay within the limit
    };

    // The child ran, but how it ended could not be learned: waiting for it failed (it was reaped
    // elsewhere, or SIGCHLD is ignored so the system reaped it). Its status is unknown, so the
    // run has failed; it must never read as an exit with status 0.
    class WaitError : public Error {
    public:
        WaitError(std::string executablePath, int number)
            : executablePath_(std::move(executablePath)), number_(number) {}
        const std::string& executablePath() const { return executablePath_; }
        int number() const { return number_; }
        std::optional<std::string> description() const override;
        std::string rendering() const override;
        bool operator==(const WaitError& other) const {
            return executablePath_ == other.executablePath_ && number_ == other.number_;
        }

    private:
        std::string executablePath_;
        int number_;
    };

    // Throws ProcessLaunchError when the child cannot be started and WaitError when its end
    // cannot be learned. Both texts are decoded as UTF-8, ill-formed sequences replaced with
    // U+FFFD.
    // Throws ProcessRunnerError::terminatingBeforeWait once `terminateRunning` was called
    // (nothing is started).
    static Output run(const std::string& executablePath, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment,
                      bool combineStandardError, const Limits& limits);
    // Without a deadline or an output limit.
    static Output run(const std::string& executablePath, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment,
                      bool combineStandardError) {
        return run(executablePath, arguments, environment, combineStandardError, Limits{});
    }

    // Ends every run in progress for good: SIGTERM to each run's process group, then SIGKILL to
    // those still there after `gracePeriod`; no run starts after it. Returns how many runs were
    // in progress. The application calls it once, when it is about to quit.
    static int terminateRunning(std::chrono::milliseconds gracePeriod);
};

} // namespace tidewell
