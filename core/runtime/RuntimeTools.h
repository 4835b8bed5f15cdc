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

    // Field output naming the process ("p" lines) that holds the socket.
    static std::vector<std::string> lsofArguments(const std::string& socketPath) {
        return {"-Fpcn", "--", socketPath};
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
