#include "core/api/ShownText.h"

#include "core/api/ByteSize.h"
#include "core/api/DockerAnswerTooLargeError.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tidewell::ShownText {

namespace {

// U+202A, U+202B, U+202D and U+202E open an embedding or override that U+202C ends; U+2066 to
// U+2068 open an isolate that U+2069 ends. All are E2 80 xx or E2 81 xx in UTF-8.
constexpr std::string_view endOfOverride = "\u202C";
constexpr std::string_view endOfIsolate = "\u2069";

std::string_view closerAfter(std::string_view text, std::size_t at) {
    if (text.size() - at < 3 || static_cast<unsigned char>(text[at]) != 0xE2) {
        return {};
    }
    const auto second = static_cast<unsigned char>(text[at + 1]);
    const auto third = static_cast<unsigned char>(text[at + 2]);
    if (second == 0x80 && (third == 0xAA || third == 0xAB || third == 0xAD || third == 0xAE)) {
        return endOfOverride;
    }
    if (second == 0x81 && third >= 0xA6 && third <= 0xA8) {
        return endOfIsolate;
    }
    return {};
}

// Appends `text` with every direction control that opens something closed right after it.
void appendClosingControls(std::string& out, std::string_view text) {
    std::size_t copied = 0;
    std::size_t at = 0;
    while (true) {
        const void* found = std::memchr(text.data() + at, 0xE2, text.size() - at);
        if (found == nullptr) {
            break;
        }
        at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        const std::string_view closer = closerAfter(text, at);
        if (closer.empty()) {
            ++at;
            continue;
        }
        at += 3;
        out.append(text.substr(copied, at - copied));
        out.append(closer);
        copied = at;
    }
    out.append(text.substr(copied));
}

// The most of `text` that fits in `bytes` without splitting a character.
std::size_t wholeCharactersWithin(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text.size();
    }
    std::size_t cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

std::string cutNote(std::string_view kind, std::size_t fullSize) {
    return "\u2026 [" + std::string(kind) +
           " cut: " + ByteSize::formatted(static_cast<std::int64_t>(fullSize)) + " in all]";
}

// One line as shown: cut when it is too long, its direction controls closed, its "\n" kept.
std::string shownLine(std::string_view line, bool endsWithNewline, const Limits& limits) {
    std::string out;
    if (line.size() <= limits.lineBytes) {
        out.reserve(line.size() + 1);
        appendClosingControls(out, line);
    } else {
        const std::size_t cut = wholeCharactersWithin(line, limits.lineBytes);
        out.reserve(cut + 64);
        appendClosingControls(out, line.substr(0, cut));
        out.append(cutNote("line", line.size()));
    }
    if (endsWithNewline) {
        out += '\n';
    }
    return out;
}

struct Line {
    std::string_view content;
    bool endsWithNewline;
};

// The line that ends at `end` (just past its "\n", if it has one).
Line lineEndingAt(std::string_view text, std::size_t end, std::size_t& start) {
    const bool endsWithNewline = text[end - 1] == '\n';
    const std::size_t contentEnd = endsWithNewline ? end - 1 : end;
    const std::size_t newline = text.substr(0, contentEnd).rfind('\n');
    start = newline == std::string_view::npos ? 0 : newline + 1;
    return {text.substr(start, contentEnd - start), endsWithNewline};
}

// The line that starts at `start`; `end` is set just past its "\n", if it has one.
Line lineStartingAt(std::string_view text, std::size_t start, std::size_t& end) {
    const std::size_t newline = text.find('\n', start);
    if (newline == std::string_view::npos) {
        end = text.size();
        return {text.substr(start), false};
    }
    end = newline + 1;
    return {text.substr(start, newline - start), true};
}

} // namespace

std::string bounded(std::string_view text, Keep keep, std::string_view what, const Limits& limits) {
    // Lines are taken from the kept end until the next one would not fit.
    std::vector<std::string> lines;
    std::size_t used = 0;
    std::size_t cutLines = 0;
    bool leftOut = false;
    std::size_t from = keep == Keep::last ? text.size() : 0;
    while (keep == Keep::last ? from > 0 : from < text.size()) {
        std::size_t next = 0;
        const Line line =
            keep == Keep::last ? lineEndingAt(text, from, next) : lineStartingAt(text, from, next);
        std::string shown = shownLine(line.content, line.endsWithNewline, limits);
        if (!lines.empty() && used + shown.size() > limits.textBytes) {
            leftOut = true;
            break;
        }
        used += shown.size();
        cutLines += line.content.size() > limits.lineBytes ? 1 : 0;
        lines.push_back(std::move(shown));
        from = next;
    }
    if (keep == Keep::last) {
        std::reverse(lines.begin(), lines.end());
    }

    std::string out;
    if (leftOut || cutLines > 0) {
        std::string note;
        if (leftOut) {
            note += std::string("Only the ") + (keep == Keep::last ? "last " : "first ") +
                    DockerAnswerTooLargeError::formatLimit(limits.textBytes) + " of " +
                    std::string(what) + " are shown.";
        }
        if (cutLines > 0) {
            note += note.empty() ? "" : " ";
            note += std::to_string(cutLines) + (cutLines == 1 ? " line" : " lines") +
                    " longer than " + DockerAnswerTooLargeError::formatLimit(limits.lineBytes) +
                    (cutLines == 1 ? " is" : " are") + " cut short.";
        }
        out = "[" + note + "]\n";
    }
    out.reserve(out.size() + used);
    for (const std::string& line : lines) {
        out.append(line);
    }
    return out;
}

std::string message(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return std::string(text);
    }
    return std::string(text.substr(0, wholeCharactersWithin(text, bytes))) +
           cutNote("message", text.size());
}

} // namespace tidewell::ShownText
