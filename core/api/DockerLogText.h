#pragma once

#include "core/api/ShownText.h"

#include <string>
#include <string_view>

// A container's log as the log views take it (ShownText): every line cut to a length a view lays
// out at once, only the most recent output kept, and a note at the top saying what was left out.
namespace tidewell::DockerLogText {

using Limits = ShownText::Limits;
inline constexpr std::string_view cutMark = ShownText::cutMark;

// The log text within the limits, the last line always kept, with a first line in brackets when
// anything was left out: "[Only the last 2 MiB of the log are shown. 1 line longer than 16 KiB is
// cut short.]". Direction controls are closed where they stand (ShownText::bounded).
//
// The text is UTF-8 (as the log decoder gives it); lines end with "\n".
inline std::string bounded(std::string_view text, const Limits& limits = {}) {
    return ShownText::bounded(text, ShownText::Keep::last, "the log", limits);
}

} // namespace tidewell::DockerLogText
