#pragma once

#include "core/support/Error.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// One `docker compose` child run to its end. Unlike the process runner's calls it has no
// time-out: both output streams are read until end of file (so a child that fills one pipe
// while the other is open never stalls), and only then is the child waited for. The caller's
// thread blocks throughout; callers run it off the main thread.
//
// The child gets the argument list as given (no shell), exactly `environment`, standard input
// from /dev/null, the caller's working folder, and no descriptor beyond 0, 1 and 2. It leads a
// process group of its own, so that whatever it starts in turn ends with it.
//
// Runs in progress sit in a process-wide list while their call runs, so that the application can
// end them when it quits (`terminateRunning`); a run is never left going behind a quit.
struct ComposeProcess {
    struct Output {
        int status = 0;          // the exit code, or the number of the signal that ended it
        std::string output;      // standard output (and standard error, when combined)
        std::string errorOutput; // standard error when kept separate; empty otherwise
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
                      bool combineStandardError);

    // Ends every run in progress for good: SIGTERM to each run's process group, then SIGKILL to
    // those still there after `gracePeriod`; no run starts after it. Returns how many runs were
    // in progress. The application calls it once, when it is about to quit.
    static int terminateRunning(std::chrono::milliseconds gracePeriod);
};

} // namespace tidewell
