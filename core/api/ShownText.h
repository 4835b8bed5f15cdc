#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Long text (a container's log, a compose file, an engine's error) as a view takes it. A text view
// lays a line out whole before it can draw any of it, and a label lays out all its text whenever
// it is measured, so one long line or a few megabytes would hold the window for minutes: here
// every line is cut to a length a view lays out at once, only part of the text is kept, and a
// note says what was left out.
namespace tidewell::ShownText {

// Measured on a busy machine: a view takes 2 MiB of short lines in a fifth of a second (4 MiB in
// more than half a second), and lays out a line of 16 KiB without a space in a fifth of a second,
// one of 64 KiB in three seconds. 500 lines of an ordinary log are some 100 kB.
struct Limits {
    static constexpr std::size_t kibibyte = 1024;

    // The most text kept, in bytes, counting cut lines as shown. Whole lines are kept; the line
    // at the kept end always is.
    std::size_t textBytes = 2 * 1024 * kibibyte;
    // The longest line kept whole. A longer one keeps its first bytes up to this many (whole
    // characters), followed by cutMark and its full size.
    std::size_t lineBytes = 16 * kibibyte;

    bool operator==(const Limits&) const = default;
};

// What follows the kept start of a cut line, before its full size ("… [line cut: 31.5 MB in all]").
inline constexpr std::string_view cutMark = "\u2026 [line cut: ";

// Which end of a long text is worth keeping: the newest lines of a log, the top of a file.
enum class Keep { first, last };

// The text within the limits, with a first line in brackets when anything was left out:
// "[Only the last 2 MiB of the log are shown. 1 line longer than 16 KiB is cut short.]", where
// `what` ("the log") names the text.
//
// Explicit direction controls are closed at once (a right-to-left override is followed by the
// end of the override, an isolate by the end of the isolate), so that no line is laid out
// backwards from the point where it names one: "<RLO>txt.exe" reads as written, not as "exe.txt".
// Letters of right-to-left scripts keep their own direction.
//
// The text is UTF-8; lines end with "\n".
std::string bounded(std::string_view text, Keep keep, std::string_view what,
                    const Limits& limits = {});

// The most of a message a label shows: a message tells what happened in a few lines, and a label
// lays out all of it each time it is measured.
inline constexpr std::size_t messageBytes = 4 * Limits::kibibyte;

// A message (UTF-8) as a label shows it: whole when it is at most `bytes` long; otherwise its
// first `bytes` (whole characters) followed by "… [message cut: 3.1 MB in all]".
std::string message(std::string_view text, std::size_t bytes = messageBytes);

} // namespace tidewell::ShownText
