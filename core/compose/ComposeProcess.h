#pragma once

#include <map>
#include <string>
#include <vector>

namespace tidewell {

// One `docker compose` child run to its end. Unlike the process runner's calls it has no
// time-out: both output streams are read until end of file (so a child that fills one pipe
// while the other is open never stalls), and only then is the child waited for. The caller's
// thread blocks throughout; callers run it off the main thread.
//
// The child gets the argument list as given (no shell), exactly `environment`, standard input
// from /dev/null, the caller's working folder, and no descriptor beyond 0, 1 and 2.
struct ComposeProcess {
    struct Output {
        int status = 0;          // the exit code, or the number of the signal that ended it
        std::string output;      // standard output (and standard error, when combined)
        std::string errorOutput; // standard error when kept separate; empty otherwise
    };

    // Throws ProcessLaunchError when the child cannot be started. Both texts are decoded as
    // UTF-8, ill-formed sequences replaced with U+FFFD.
    static Output run(const std::string& executablePath, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment,
                      bool combineStandardError);
};

} // namespace tidewell
