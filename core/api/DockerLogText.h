#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A container's log as the log views take it. A text view lays a line out whole before it can
// draw any of it, so one long line (a container that printed 30 MiB without a line break) would
// hold the window for minutes: here every line is cut to a length a view lays out at once, only
// the most recent output is kept, and a note at the top says what was left out.
namespace tidewell::DockerLogText {

// Measured on a busy machine: a view takes 2 MiB of short lines in a fifth of a second (4 MiB in
// more than half a second), and lays out a line of 16 KiB without a space in a fifth of a second,
// one of 64 KiB in three seconds. 500 lines of an ordinary log are some 100 kB.
struct Limits {
    static constexpr std::size_t kibibyte = 1024;

    // The most recent output kept, in bytes, counting cut lines as shown. Whole lines are kept;
    // the last line always is.
    std::size_t textBytes = 2 * 1024 * kibibyte;
    // The longest line kept whole. A longer one keeps its first bytes up to this many (whole
    // characters), followed by cutMark and its full size.
    std::size_t lineBytes = 16 * kibibyte;

    bool operator==(const Limits&) const = default;
};

// What follows the kept start of a cut line, before its full size ("… [line cut: 31.5 MB in all]").
inline constexpr std::string_view cutMark = "\u2026 [line cut: ";

// The log text within the limits, with a first line in brackets when anything was left out:
// "[Only the last 2 MiB of the log are shown. 1 line longer than 16 KiB is cut short.]".
//
// Explicit direction controls are closed at once (a right-to-left override is followed by the
// end of the override, an isolate by the end of the isolate), so that no log line is laid out
// backwards from the point where it names one: "<RLO>txt.exe" reads as written, not as "exe.txt".
// Letters of right-to-left scripts keep their own direction.
//
// The text is UTF-8 (as the log decoder gives it); lines end with "\n".
std::string bounded(std::string_view text, const Limits& limits = {});

} // namespace tidewell::DockerLogText
