#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// The platform's own tools that the runtime reads, with the command lines it gives them. One
// table per platform: this is the only place that knows where they live.
struct RuntimeTools {
#if defined(__APPLE__)
    static constexpr std::string_view lsofPath = "/usr/sbin/lsof";
    static constexpr std::string_view psPath = "/bin/ps";
#else
    static constexpr std::string_view lsofPath = "/usr/bin/lsof";
    static constexpr std::string_view psPath = "/bin/ps";
#endif

    // Field output naming the process ("p" lines) that holds the socket, with the entries' names
    // ("n" lines).
    static std::vector<std::string> lsofArguments(const std::string& socketPath) {
#if defined(__APPLE__)
        return {"-Fpcn", "--", socketPath};
#else
        // The monitor asks every 30 seconds, and lsof looks through every process of the machine
        // to answer: it is asked about Unix sockets alone (-a -U: the memory maps and other
        // files of each process are then never read), without the helper process it otherwise
        // forks to guard its kernel calls (-O: that child first closes every descriptor up to
        // the limit; the caller's own time limit bounds a stuck call), and without warnings.
        // The holder found is the same.
        return {"-w", "-O", "-a", "-U", "-Fpn", "--", socketPath};
#endif
    }
    // One line per process: its id and its full command line.
    static std::vector<std::string> psArguments() {
#if defined(__APPLE__)
        return {"-A", "-o", "pid=,command="};
#else
        // procps cuts the command column to $COLUMNS when that is set (a terminal exports it):
        // a cut bridge path would read as somebody else's bridge.
        return {"-A", "-ww", "-o", "pid=,command="};
#endif
    }
};

} // namespace tidewell
