#include "core/api/DockerLogText.h"

#include "core/api/ByteSize.h"
#include "core/api/DockerAnswerTooLargeError.h"

#include <cstring>
#include <vector>

namespace tidewell::DockerLogText {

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

// One line as shown: cut when it is too long, its direction controls closed, its "\n" kept.
std::string shownLine(std::string_view line, bool endsWithNewline, const Limits& limits) {
    std::string out;
    if (line.size() <= limits.lineBytes) {
        out.reserve(line.size() + 1);
        appendClosingControls(out, line);
    } else {
        // Back to the start of the character that would be split.
        std::size_t cut = limits.lineBytes;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        out.reserve(cut + 64);
        appendClosingControls(out, line.substr(0, cut));
        out.append(cutMark);
        out.append(ByteSize::formatted(static_cast<std::int64_t>(line.size())));
        out.append(" in all]");
    }
    if (endsWithNewline) {
        out += '\n';
    }
    return out;
}

} // namespace

std::string bounded(std::string_view text, const Limits& limits) {
    // Lines are taken from the end, the most recent first, until the next one would not fit.
    std::vector<std::string> lines;
    std::size_t used = 0;
    std::size_t cutLines = 0;
    bool leftOut = false;
    std::size_t end = text.size();
    while (end > 0) {
        const bool endsWithNewline = text[end - 1] == '\n';
        const std::size_t contentEnd = endsWithNewline ? end - 1 : end;
        const std::size_t newline = text.substr(0, contentEnd).rfind('\n');
        const std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
        const std::string_view content = text.substr(start, contentEnd - start);
        std::string line = shownLine(content, endsWithNewline, limits);
        if (!lines.empty() && used + line.size() > limits.textBytes) {
            leftOut = true;
            break;
        }
        used += line.size();
        cutLines += content.size() > limits.lineBytes ? 1 : 0;
        lines.push_back(std::move(line));
        end = start;
    }

    std::string out;
    if (leftOut || cutLines > 0) {
        std::string note;
        if (leftOut) {
            note += "Only the last " + DockerAnswerTooLargeError::formatLimit(limits.textBytes) +
                    " of the log are shown.";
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
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        out.append(*line);
    }
    return out;
}

} // namespace tidewell::DockerLogText
