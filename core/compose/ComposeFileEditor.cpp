#include "core/compose/ComposeFileEditor.h"

#include "core/support/Text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <vector>

namespace tidewell {

std::string ComposeFileEditor::EditError::rendering() const {
    const char* name = kind_ == Kind::serviceNotFound ? "serviceNotFound"
                       : kind_ == Kind::entryNotFound ? "entryNotFound"
                                                      : "malformedDocument";
    return std::string(name) + "(\"" + payload_ + "\")";
}

namespace {

using EditError = ComposeFileEditor::EditError;

enum class Mode { adding, removing };

// One line without its line end, as an offset into the caller's text (`original`) or into the
// document's own buffer of new text; `carriageReturn` tells whether a CR stood before its LF.
// Eight bytes a line keeps a large file's line table small.
struct Line {
    std::uint32_t offset = 0;
    std::uint32_t size : 30 = 0;
    std::uint32_t carriageReturn : 1 = 0;
    std::uint32_t original : 1 = 1;
};

// The largest text the line table can address.
constexpr std::size_t maximumDocumentSize = (std::size_t{1} << 30) - 1;

struct Document;
void refuseEndingABlockScalar(const Document& document);

struct Document {
    std::string_view source;
    std::string added;
    std::vector<Line> lines;
    bool trailingNewline = false;
    bool usesCRLF = false;

    std::size_t size() const { return lines.size(); }

    std::string_view text(std::size_t index) const {
        const Line& line = lines[index];
        return std::string_view(line.original ? source : std::string_view(added))
            .substr(line.offset, line.size);
    }

    Line keep(const std::string& text, bool carriageReturn) {
        if (text.size() > maximumDocumentSize || added.size() > maximumDocumentSize) {
            throw EditError::malformedDocument("document too large");
        }
        Line line;
        line.offset = static_cast<std::uint32_t>(added.size());
        line.size = static_cast<std::uint32_t>(text.size());
        line.carriageReturn = carriageReturn ? 1 : 0;
        line.original = 0;
        added += text;
        return line;
    }

    // An original line's bytes are copied from the caller's text in runs, so one whose line end
    // changes becomes a line of our own.
    void setCarriageReturn(std::size_t index, bool carriageReturn) {
        Line& line = lines[index];
        if ((line.carriageReturn != 0) == carriageReturn) {
            return;
        }
        if (line.original) {
            line = keep(std::string(text(index)), carriageReturn);
        } else {
            line.carriageReturn = carriageReturn ? 1 : 0;
        }
    }

    // Without a final line feed the last line has no line end (or a lone CR): a line added after
    // it takes that over, and the old last line gets the file's line end. Erasing the last line
    // hands the ending back, so an add and a remove give back the same bytes.
    void insert(std::size_t index, const std::string& text) {
        if (index == lines.size() && !trailingNewline && !lines.empty()) {
            refuseEndingABlockScalar(*this);
        }
        Line line = keep(text, usesCRLF);
        if (index == lines.size() && !trailingNewline && !lines.empty()) {
            line.carriageReturn = lines.back().carriageReturn;
            setCarriageReturn(lines.size() - 1, usesCRLF);
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), line);
    }

    void replace(std::size_t index, const std::string& text) {
        lines[index] = keep(text, lines[index].carriageReturn != 0);
    }

    void erase(std::size_t index) {
        if (index + 1 == lines.size() && index > 0 && !trailingNewline) {
            setCarriageReturn(index - 1, lines[index].carriageReturn != 0);
        }
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
    }

    std::string joined() const {
        std::string out;
        out.reserve(source.size() + added.size() + 2 * lines.size() + 1);
        for (std::size_t i = 0; i < lines.size();) {
            if (i > 0) {
                out.push_back('\n');
            }
            if (!lines[i].original) {
                out += text(i);
                if (lines[i].carriageReturn) {
                    out.push_back('\r');
                }
                ++i;
                continue;
            }
            // A run of untouched lines is still one piece of the caller's text: copy it whole.
            const std::size_t begin = lines[i].offset;
            std::size_t end = begin + lines[i].size + lines[i].carriageReturn;
            std::size_t last = i;
            while (last + 1 < lines.size() && lines[last + 1].original &&
                   lines[last + 1].offset == end + 1) {
                ++last;
                end = lines[last].offset + lines[last].size + lines[last].carriageReturn;
            }
            out.append(source.substr(begin, end - begin));
            i = last + 1;
        }
        if (trailingNewline) {
            out.push_back('\n');
        }
        return out;
    }
};

// A YAML reader also breaks lines at a lone CR and at U+0085, U+2028 and U+2029; the editor
// splits at LF only, so it would misread the layout of such a file. A CR that ends the file is
// the last line's line end. Each lead byte is looked for with memchr, which keeps the common
// file (ASCII, LF) to a few quick passes.
void refuseForeignLineBreaks(std::string_view text) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const std::size_t size = text.size();
    for (std::size_t i = text.find('\r'); i != std::string_view::npos; i = text.find('\r', i + 1)) {
        if (i + 1 < size && text[i + 1] != '\n') {
            throw EditError::malformedDocument("line breaks other than LF and CRLF");
        }
    }
    for (std::size_t i = text.find('\xC2'); i != std::string_view::npos;
         i = text.find('\xC2', i + 1)) {
        if (i + 1 < size && at(i + 1) == 0x85) {
            throw EditError::malformedDocument("line breaks other than LF and CRLF");
        }
    }
    for (std::size_t i = text.find('\xE2'); i != std::string_view::npos;
         i = text.find('\xE2', i + 1)) {
        if (i + 2 < size && at(i + 1) == 0x80 && (at(i + 2) == 0xA8 || at(i + 2) == 0xA9)) {
            throw EditError::malformedDocument("line breaks other than LF and CRLF");
        }
    }
}

Document splitLines(std::string_view text) {
    if (text.size() > maximumDocumentSize) {
        throw EditError::malformedDocument("document too large");
    }
    // A YAML reader decodes a text that opens with a UTF-16 byte-order mark as UTF-16; the
    // editor reads bytes as UTF-8 and would edit a layout the reader never sees.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        throw EditError::malformedDocument("the text is not UTF-8");
    }
    refuseForeignLineBreaks(text);
    Document document;
    document.source = text;
    // Enough for lines of eight bytes on average, so a typical file never grows the table.
    document.lines.reserve(text.size() / 8 + 1);
    std::size_t start = 0;
    while (true) {
        const std::size_t found = text.find('\n', start);
        const std::size_t end = found == std::string_view::npos ? text.size() : found;
        if (found == std::string_view::npos && start == text.size()) {
            document.trailingNewline = true;
            break;
        }
        Line line;
        line.offset = static_cast<std::uint32_t>(start);
        std::size_t size = end - start;
        if (size > 0 && text[end - 1] == '\r') {
            --size;
            line.carriageReturn = 1;
        }
        line.size = static_cast<std::uint32_t>(size);
        document.lines.push_back(line);
        if (found == std::string_view::npos) {
            break;
        }
        start = found + 1;
    }
    // The file's line end is that of its first line; a lone line has none to go by.
    document.usesCRLF = !document.lines.empty() && document.lines.front().carriageReturn &&
                        (document.lines.size() > 1 || document.trailingNewline);
    return document;
}

std::size_t leadingSpaces(std::string_view line) {
    std::size_t count = 0;
    while (count < line.size() && line[count] == ' ') {
        ++count;
    }
    return count;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isFlowIndicator(char c) {
    return c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The first character of the line's trimmed text (tabs and Unicode space separators taken off),
// or -1 when the line is blank. A line whose text opens with a Unicode space is refused: trimming
// takes that space for indent, a YAML reader for the start of a value, so the two would read the
// line differently (a line of no-break spaces is blank to one and a value to the other).
int firstTextCharacter(std::string_view line) {
    const std::size_t indent = leadingSpaces(line);
    if (indent < line.size() && line[indent] > ' ' && line[indent] < 0x7F) {
        return line[indent];
    }
    const std::string_view text = trimmedBlanks(line);
    if (text.empty()) {
        return -1;
    }
    if (static_cast<unsigned char>(text.front()) >= 0x80) {
        std::size_t next = 0;
        if (text::isWhitespace(text::nextScalar(text, next))) {
            throw EditError::malformedDocument("a line opens with a Unicode space");
        }
    }
    return static_cast<unsigned char>(text.front());
}

bool isSignificant(std::string_view line) {
    const int first = firstTextCharacter(line);
    return first != -1 && first != '#';
}

// Whether the line's value opens a block scalar: "key: |", "- >-", "key: &a !!str |", or the
// indicator on a line of its own. A key holding ": " inside quotes is not looked into.
bool opensBlockScalar(std::string_view line) {
    std::string_view text = trimmedBlanks(line);
    while (text.starts_with("- ")) {
        text = trimmedBlanks(text.substr(2));
    }
    if (const std::size_t colon = text.find(": "); colon != std::string_view::npos) {
        text = trimmedBlanks(text.substr(colon + 2));
    }
    while (!text.empty() && (text.front() == '&' || text.front() == '!')) {
        const std::size_t blank = text.find_first_of(" \t");
        if (blank == std::string_view::npos) {
            return false;
        }
        text = trimmedBlanks(text.substr(blank));
    }
    return !text.empty() && (text.front() == '|' || text.front() == '>');
}

// A block scalar that runs to the end of a file without a final line break has no line break in
// its value, and a line added after it would give it one: the add is refused instead. The last
// line is in one when a line it is indented under (each less indented than the one below it,
// blank lines aside) opens one.
void refuseEndingABlockScalar(const Document& document) {
    std::size_t indent = std::string_view::npos;
    for (std::size_t i = document.size(); i-- > 0;) {
        const std::string_view line = document.text(i);
        if (trimmedBlanks(line).empty()) {
            continue;
        }
        const std::size_t own = leadingSpaces(line);
        if (indent != std::string_view::npos && own >= indent) {
            continue;
        }
        if (indent != std::string_view::npos && opensBlockScalar(line)) {
            throw EditError::malformedDocument(
                "the file ends inside a block scalar without a line break");
        }
        if (own == 0) {
            return;
        }
        indent = own;
    }
}

bool isComment(std::string_view line) {
    return firstTextCharacter(line) == '#';
}

// A block sequence item: "- " and its value, or a lone "-".
bool isItemLine(std::string_view line) {
    const std::string_view text = line.substr(leadingSpaces(line));
    return text.starts_with("- ") || text.starts_with("-\t") || trimmedBlanks(text) == "-";
}

// The text of a plain key at exactly `indent`, up to the line's first ":".
std::optional<std::size_t> mappingKeyColon(std::string_view line, std::size_t indent) {
    if (leadingSpaces(line) != indent) {
        return std::nullopt;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon < indent) {
        return std::nullopt;
    }
    const std::string_view key = line.substr(indent, colon - indent);
    if (key.empty() || key.find(' ') != std::string_view::npos || key.front() == '-') {
        return std::nullopt;
    }
    // "services::" or "web:x" is one plain scalar to a YAML reader, not a key.
    if (colon + 1 < line.size() && !isBlank(line[colon + 1])) {
        return std::nullopt;
    }
    return colon;
}

std::optional<std::string_view> mappingKey(std::string_view line, std::size_t indent) {
    const auto colon = mappingKeyColon(line, indent);
    if (!colon) {
        return std::nullopt;
    }
    return line.substr(indent, *colon - indent);
}

std::string spaces(std::size_t count) {
    return std::string(count, ' ');
}

int hexValue(char c) {
    return text::digitValue(c, 16);
}

// A double-quoted scalar on one line, `pos` at its opening quote; on return `pos` is past the
// closing one. Decodes every YAML escape (a superset of what the writer produces). Nothing when
// the quote is not closed on the line; an escape YAML does not know is refused.
std::optional<std::string> readDoubleQuoted(std::string_view text, std::size_t& pos) {
    std::string out;
    std::size_t i = pos + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            pos = i + 1;
            return out;
        }
        if (c != '\\') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) {
            return std::nullopt;
        }
        const char e = text[i + 1];
        i += 2;
        std::size_t digits = 0;
        switch (e) {
        case '0':
            out.push_back('\0');
            break;
        case 'a':
            out.push_back('\a');
            break;
        case 'b':
            out.push_back('\b');
            break;
        case 't':
        case '\t':
            out.push_back('\t');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'v':
            out.push_back('\v');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 'e':
            out.push_back('\x1B');
            break;
        case ' ':
            out.push_back(' ');
            break;
        case '"':
            out.push_back('"');
            break;
        case '/':
            out.push_back('/');
            break;
        case '\\':
            out.push_back('\\');
            break;
        case 'N':
            text::appendUtf8(out, 0x85);
            break;
        case '_':
            text::appendUtf8(out, 0xA0);
            break;
        case 'L':
            text::appendUtf8(out, 0x2028);
            break;
        case 'P':
            text::appendUtf8(out, 0x2029);
            break;
        case 'x':
            digits = 2;
            break;
        case 'u':
            digits = 4;
            break;
        case 'U':
            digits = 8;
            break;
        default:
            throw EditError::malformedDocument(std::string("unknown escape \\") + e);
        }
        if (digits == 0) {
            continue;
        }
        char32_t scalar = 0;
        for (std::size_t d = 0; d < digits; ++d) {
            const int value = i + d < text.size() ? hexValue(text[i + d]) : -1;
            if (value < 0) {
                throw EditError::malformedDocument("unknown escape \\" + std::string(1, e));
            }
            scalar = scalar * 16 + static_cast<char32_t>(value);
        }
        i += digits;
        if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
            throw EditError::malformedDocument("escape outside Unicode");
        }
        text::appendUtf8(out, scalar);
    }
    return std::nullopt;
}

// A single-quoted scalar on one line ('' stands for one quote); as readDoubleQuoted.
std::optional<std::string> readSingleQuoted(std::string_view text, std::size_t& pos) {
    std::string out;
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] != '\'') {
            out.push_back(text[i]);
        } else if (i + 1 < text.size() && text[i + 1] == '\'') {
            out.push_back('\'');
            ++i;
        } else {
            pos = i + 1;
            return out;
        }
    }
    return std::nullopt;
}

std::optional<std::string> readQuoted(std::string_view text, std::size_t& pos) {
    return text[pos] == '"' ? readDoubleQuoted(text, pos) : readSingleQuoted(text, pos);
}

// "^[A-Za-z_][A-Za-z0-9_]*:(\s|$)": a scalar that reads as a mapping entry.
bool looksLikeLongSyntax(std::string_view scalar) {
    auto isStart = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    auto isBody = [&](char c) { return isStart(c) || (c >= '0' && c <= '9'); };
    if (scalar.empty() || !isStart(scalar.front())) {
        return false;
    }
    std::size_t i = 1;
    while (i < scalar.size() && isBody(scalar[i])) {
        ++i;
    }
    if (i >= scalar.size() || scalar[i] != ':') {
        return false;
    }
    ++i;
    if (i == scalar.size()) {
        return true;
    }
    return text::isWhitespaceOrNewline(text::nextScalar(scalar, i));
}

// A plain scalar holding ": " or ending in ":" is a mapping to a YAML reader.
bool readsAsMapping(std::string_view plain) {
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] == ':' && (i + 1 == plain.size() || isBlank(plain[i + 1]))) {
            return true;
        }
    }
    return false;
}

// The position of a comment ("#" after a blank) in plain text, or the text's size.
std::size_t commentStart(std::string_view text) {
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '#' && isBlank(text[i - 1])) {
            return i;
        }
    }
    return text.size();
}

// What stands after a closing quote: nothing or a comment is fine; a colon makes the quoted
// text a key (the item is a mapping); anything else is not YAML the editor can read.
enum class AfterQuote { end, key };
AfterQuote afterQuote(std::string_view text, std::size_t pos, bool allowComment,
                      const std::string& key) {
    const std::size_t start = pos;
    while (pos < text.size() && isBlank(text[pos])) {
        ++pos;
    }
    if (pos == text.size() || (allowComment && text[pos] == '#' && pos > start)) {
        return AfterQuote::end;
    }
    if (text[pos] == ':' && (pos + 1 == text.size() || isBlank(text[pos + 1]))) {
        return AfterQuote::key;
    }
    throw EditError::malformedDocument(key + " entry '" + std::string(text) + "' cannot be read");
}

// One item's value as a YAML reader sees it. `text` is absent for what is not a plain or quoted
// string (null, mappings, nested collections, anchors, aliases, tags): such an item is never the
// same entry as any other and stays as it is.
struct ItemValue {
    std::optional<std::string> text;
};

bool startsOtherNode(std::string_view text) {
    const char c = text.front();
    if (c == '[' || c == '{' || c == '&' || c == '*' || c == '!' || c == '|' || c == '>' ||
        c == '%' || c == '@' || c == '`') {
        return true;
    }
    return (c == '-' || c == '?') && (text.size() == 1 || isBlank(text[1]));
}

// Inside a flow collection, whether the text after the byte at `i` is still inside a plain
// scalar, as a YAML reader reads it: only outside one does a quote open quoted text (`[3:4"]`
// holds the plain text `3:4"`). `i` moves past an anchor's name. A tag where a node starts
// refuses: YAML readers differ on which bytes (commas and brackets among them) belong to it.
bool inPlainAfter(std::string_view text, std::size_t& i, bool inPlain) {
    const char c = text[i];
    if (isBlank(c)) {
        return inPlain;
    }
    if (isFlowIndicator(c)) {
        return false;
    }
    const bool blankOrIndicatorAfter =
        i + 1 == text.size() || isBlank(text[i + 1]) || isFlowIndicator(text[i + 1]);
    // Within a plain scalar a colon is text unless a blank or an indicator follows; where a
    // token starts, it is the value indicator.
    if (c == ':' && (!inPlain || blankOrIndicatorAfter)) {
        return false;
    }
    if (!inPlain && c == '&') {
        while (i + 1 < text.size() && (std::isalnum(static_cast<unsigned char>(text[i + 1])) ||
                                       text[i + 1] == '_' || text[i + 1] == '-')) {
            ++i;
        }
        return false;
    }
    if (!inPlain && c == '!') {
        throw EditError::malformedDocument("a flow list holds a tagged item");
    }
    // Where a token starts in a flow collection, "?" is the key indicator to YAML readers even
    // with no blank after it (`[?a]` holds the mapping {a: null}).
    if (!inPlain && c == '?') {
        return false;
    }
    return true;
}

// Whether the "#" at `i` of a flow collection's text opens a comment. YAML readers take it for one
// after a blank, and also where a token may start (after a bracket, a comma or a quoted item)
// with no blank before it; inside plain text it is text.
bool opensComment(std::string_view text, std::size_t i, bool inPlain) {
    return text[i] == '#' && (!inPlain || (i > 0 && isBlank(text[i - 1])));
}

// Whether the brackets of a flow collection close on this text, quoted text skipped.
bool flowClosesOnLine(std::string_view text) {
    int depth = 0;
    bool inPlain = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!inPlain && (c == '"' || c == '\'')) {
            if (!readQuoted(text, i)) {
                return false;
            }
            --i;
            continue;
        }
        if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth == 0) {
                return true;
            }
        } else if (opensComment(text, i, inPlain)) {
            return false;
        }
        inPlain = inPlainAfter(text, i, inPlain);
    }
    return false;
}

// A block item's value: `text` is what follows "- ", blanks trimmed, a comment may follow.
ItemValue readBlockItem(std::string_view text, const std::string& key) {
    text = trimmedBlanks(text);
    if (text.empty() || text.front() == '#') {
        return {};
    }
    if (text.front() == '"' || text.front() == '\'') {
        std::size_t pos = 0;
        auto value = readQuoted(text, pos);
        if (!value) {
            throw EditError::malformedDocument(key + " entry '" + std::string(text) +
                                               "' spans several lines");
        }
        if (afterQuote(text, pos, true, key) == AfterQuote::key) {
            return {};
        }
        return {std::move(value)};
    }
    if (startsOtherNode(text)) {
        if ((text.front() == '[' || text.front() == '{') && !flowClosesOnLine(text)) {
            throw EditError::malformedDocument(key + " entry '" + std::string(text) +
                                               "' spans several lines");
        }
        return {};
    }
    const std::string_view plain = trimmedBlanks(text.substr(0, commentStart(text)));
    if (readsAsMapping(plain)) {
        if (looksLikeLongSyntax(plain)) {
            throw EditError::malformedDocument(key + " entry '" + std::string(plain) +
                                               "' uses long syntax");
        }
        return {};
    }
    return {std::string(plain)};
}

// One item of a flow sequence, already cut at its commas and trimmed.
ItemValue readFlowItem(std::string_view text, const std::string& key) {
    if (text.front() == '"' || text.front() == '\'') {
        std::size_t pos = 0;
        auto value = readQuoted(text, pos);
        if (!value) {
            throw EditError::malformedDocument(key + " entry '" + std::string(text) +
                                               "' cannot be read");
        }
        if (afterQuote(text, pos, false, key) == AfterQuote::key) {
            return {};
        }
        return {std::move(value)};
    }
    // In a flow collection "?" and ":" open a mapping entry to YAML readers, blank after them
    // or not.
    if (text.front() == '?' || text.front() == ':' || startsOtherNode(text) ||
        readsAsMapping(text)) {
        return {};
    }
    return {std::string(text)};
}

// The next byte at or after a position that may open a quoted text or a flow collection. Each of
// the four is found with memchr and searched again only once passed, so the whole text is read
// about once however many lines ask.
class OpenerFinder {
public:
    explicit OpenerFinder(std::string_view text) : text_(text) {
        for (std::size_t k = 0; k < openers.size(); ++k) {
            next_[k] = text_.find(openers[k]);
        }
    }
    std::size_t next(std::size_t from) {
        std::size_t nearest = std::string_view::npos;
        for (std::size_t k = 0; k < openers.size(); ++k) {
            if (next_[k] < from) {
                next_[k] = text_.find(openers[k], from);
            }
            nearest = std::min(nearest, next_[k]);
        }
        return nearest;
    }

private:
    static constexpr std::string_view openers = "\"'[{";
    std::string_view text_;
    std::size_t next_[4] = {};
};

// Quoted text and flow collections may go on over several lines, and a YAML reader takes what
// looks like keys on those lines as text. The editor reads lines as structure, so it accepts
// such a construct only when its further lines are indented deeper than the line it opens on.
void refuseHiddenStructure(const Document& document) {
    char quote = 0;
    int depth = 0;
    std::size_t openIndent = 0;
    OpenerFinder openers(document.source);
    for (std::size_t i = 0; i < document.size(); ++i) {
        const Line& entry = document.lines[i];
        // Most lines open nothing: skipping them unread keeps large files fast.
        if (quote == 0 && depth == 0 && entry.original &&
            openers.next(entry.offset) >= entry.offset + entry.size) {
            continue;
        }
        const std::string_view line = document.text(i);
        std::size_t pos = leadingSpaces(line);
        bool valueStart = true;
        if (quote != 0 || depth > 0) {
            // A closing bracket on a line of its own at the indent of its key is a common layout
            // and no key. Less indented, it would end the mapping around the key to the editor
            // while the collection goes on to a YAML reader.
            const std::string_view rest = trimmedBlanks(line);
            const bool closes = quote == 0 && !rest.empty() && (rest[0] == ']' || rest[0] == '}');
            if (!rest.empty() && (pos < openIndent || (pos == openIndent && !closes))) {
                throw EditError::malformedDocument(
                    "a quoted text or flow list goes on at the indent of its key");
            }
            valueStart = quote == 0;
        } else {
            openIndent = pos;
        }
        // Whether the last byte ended a token (a bracket, a comma in a flow collection, a closing
        // quote): YAML readers take a "#" right after one for a comment, blank before it or not.
        bool tokenEnded = false;
        for (; pos < line.size(); ++pos) {
            const char c = line[pos];
            if (quote != 0) {
                if (quote == '"' && c == '\\') {
                    ++pos;
                } else if (c == quote) {
                    if (quote == '\'' && pos + 1 < line.size() && line[pos + 1] == '\'') {
                        ++pos;
                    } else {
                        quote = 0;
                        valueStart = false;
                        tokenEnded = true;
                    }
                }
                continue;
            }
            if (isBlank(c)) {
                continue;
            }
            const bool blankAfter = pos + 1 == line.size() || isBlank(line[pos + 1]);
            if (c == '#' && (pos == 0 || isBlank(line[pos - 1]) || tokenEnded)) {
                break;
            }
            const bool afterToken = tokenEnded;
            tokenEnded = false;
            if (valueStart && (c == '"' || c == '\'')) {
                quote = c;
            } else if (valueStart && c == '&') {
                // An anchor's name ends at a blank or a flow indicator: in `[&a]` the bracket
                // closes the list.
                while (pos + 1 < line.size() && !isBlank(line[pos + 1]) &&
                       !isFlowIndicator(line[pos + 1])) {
                    ++pos;
                }
            } else if (valueStart && c == '!') {
                while (pos + 1 < line.size() && !isBlank(line[pos + 1])) {
                    ++pos;
                }
            } else if (valueStart && depth == 0 && (c == '-' || c == '?') && blankAfter) {
            } else if (valueStart && depth > 0 && c == '?') {
                // The key indicator in a flow collection, blank after it or not.
            } else if ((c == '[' || c == '{') && (valueStart || depth > 0)) {
                ++depth;
                valueStart = true;
                tokenEnded = true;
            } else if (depth > 0 && (c == ']' || c == '}')) {
                --depth;
                valueStart = false;
                tokenEnded = true;
            } else if (depth > 0 && c == ',') {
                valueStart = true;
                tokenEnded = true;
            } else if (c == ':' &&
                       (blankAfter || (depth > 0 && (valueStart || afterToken ||
                                                     (pos + 1 < line.size() &&
                                                      isFlowIndicator(line[pos + 1])))))) {
                // In a flow collection a colon inside a plain text with no blank or indicator
                // after it is text (`[a:"b]` holds `a:"b`); elsewhere it is the value indicator.
                valueStart = true;
            } else {
                valueStart = false;
            }
        }
    }
}

// A mapping entry whose key the editor reads: a plain or quoted key and its colon. A line that
// opens with a tag, an anchor, an alias or another indicator is something else to a YAML reader
// (`!image: x` is one tagged scalar), or a key the editor cannot compare with its own.
bool isReadableEntry(std::string_view line) {
    const std::string_view text = trimmedBlanks(line);
    if (text.empty() || isItemLine(text)) {
        return false;
    }
    if (text.front() == '"' || text.front() == '\'') {
        try {
            std::size_t pos = 0;
            const auto value = readQuoted(text, pos);
            return value && afterQuote(text, pos, true, "key") == AfterQuote::key;
        } catch (const EditError&) {
            return false;
        }
    }
    constexpr std::string_view indicators = "!&*?:[]{},#|>%@`";
    if (indicators.find(text.front()) != std::string_view::npos) {
        return false;
    }
    return readsAsMapping(trimmedBlanks(text.substr(0, commentStart(text))));
}

// Whether what follows the colon of a key is nothing, a comment or an anchor. Anything else (an
// inline mapping, a tag, an alias, a scalar) is a value no lines below the key belong to.
bool isBlockValue(std::string_view rest) {
    std::string_view text = trimmedBlanks(rest);
    if (text.starts_with('&')) {
        std::size_t end = 1;
        while (end < text.size() && !isBlank(text[end])) {
            ++end;
        }
        // Readers differ on where an anchor's name ends (`&a:b` is the anchor "a" and the text
        // ":b" to some): only letters, digits, "-" and "_" mean the same to all of them.
        const std::string_view name = text.substr(1, end - 1);
        const bool plainName = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '_';
        });
        text = trimmedBlanks(text.substr(end));
        return plainName && (text.empty() || text.front() == '#');
    }
    return text.empty() || (text.front() == '#' && text.size() < rest.size());
}

// A service's key must have a block value: the editor adds lines below it.
void requireBlockValue(std::string_view rest, const std::string& what) {
    if (!isBlockValue(rest)) {
        throw EditError::malformedDocument(what + " is not written as a block");
    }
}

// A key spelled in a way the editor does not read ('ports', "ports", ports with a blank before
// its colon) but a YAML reader does: editing beside it would miss it or write it twice.
bool isOtherSpellingOfKey(std::string_view line, std::size_t indent, std::string_view wanted) {
    if (leadingSpaces(line) != indent || indent >= line.size()) {
        return false;
    }
    const std::string_view text = line.substr(indent);
    std::size_t pos = 0;
    std::string name;
    if (text.front() == '"' || text.front() == '\'') {
        std::optional<std::string> value;
        try {
            value = readQuoted(text, pos);
        } catch (const EditError&) {
            return false;
        }
        if (!value) {
            return false;
        }
        name = std::move(*value);
    } else {
        if (!text.starts_with(wanted)) {
            return false;
        }
        pos = wanted.size();
        if (pos >= text.size() || !isBlank(text[pos])) {
            return false;
        }
        name = std::string(wanted);
    }
    while (pos < text.size() && isBlank(text[pos])) {
        ++pos;
    }
    return name == wanted && pos < text.size() && text[pos] == ':' &&
           (pos + 1 == text.size() || isBlank(text[pos + 1]));
}

// Backslashes, double quotes and every character YAML does not print as itself (controls, the
// line separators, non-characters) escaped for a YAML double-quoted scalar.
std::string doubleQuoted(std::string_view raw) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (std::size_t offset = 0; offset < raw.size();) {
        const std::size_t start = offset;
        const char32_t scalar = text::nextScalar(raw, offset);
        if (scalar == '\\') {
            out += "\\\\";
        } else if (scalar == '"') {
            out += "\\\"";
        } else if (scalar == '\n') {
            out += "\\n";
        } else if (scalar == '\r') {
            out += "\\r";
        } else if (scalar == '\t') {
            out += "\\t";
        } else if (scalar < 0x20 || scalar == 0x7F) {
            out += "\\x";
            out.push_back(digits[(scalar >> 4) & 0x0F]);
            out.push_back(digits[scalar & 0x0F]);
        } else if ((scalar >= 0x80 && scalar <= 0xA0) || scalar == 0x2028 || scalar == 0x2029 ||
                   scalar == 0xFEFF || scalar == 0xFFFE || scalar == 0xFFFF) {
            // Line breaks, controls and a byte-order mark to a YAML reader.
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out.push_back(digits[(scalar >> shift) & 0x0F]);
            }
        } else {
            out.append(raw.substr(start, offset - start));
        }
    }
    out.push_back('"');
    return out;
}

struct PortKind {
    using Entry = ComposePortMapping;
    static constexpr const char* key = "ports";
    static std::optional<Entry> parse(std::string_view text) { return Entry::parse(text); }
    static std::optional<std::string> normalTransport(const std::optional<std::string>& value) {
        if (value && *value == "tcp") {
            return std::nullopt;
        }
        return value;
    }
    static bool same(const Entry& existing, const Entry& wanted) {
        if (existing.containerPort != wanted.containerPort ||
            normalTransport(existing.transport) != normalTransport(wanted.transport)) {
            return false;
        }
        if (!wanted.hostPort) {
            return true;
        }
        return existing.hostPort == wanted.hostPort && existing.hostPortEnd == wanted.hostPortEnd &&
               existing.hostIP.value_or("") == wanted.hostIP.value_or("");
    }
    // The same mapping, written perhaps another way ("8080:80/tcp" for "8080:80").
    static bool duplicate(const Entry& existing, const Entry& wanted) {
        return same(existing, wanted) && same(wanted, existing);
    }
    static std::string itemText(const Entry& entry) {
        return ComposeFileEditor::portItemText(entry);
    }
};

struct VolumeKind {
    using Entry = ComposeVolumeMount;
    static constexpr const char* key = "volumes";
    static std::optional<Entry> parse(std::string_view text) { return Entry::parse(text); }
    static bool same(const Entry& existing, const Entry& wanted) {
        return existing.target == wanted.target;
    }
    static bool duplicate(const Entry& existing, const Entry& wanted) {
        return existing.source == wanted.source && existing.target == wanted.target &&
               existing.isReadOnly == wanted.isReadOnly;
    }
    static std::string itemText(const Entry& entry) {
        return ComposeFileEditor::volumeItemText(entry);
    }
};

template <typename Kind>
bool isSameEntry(const ItemValue& value, const typename Kind::Entry& entry) {
    if (!value.text) {
        return false;
    }
    const auto parsed = Kind::parse(*value.text);
    return parsed && Kind::same(*parsed, entry);
}

// An add that finds the same entry changes nothing. When that entry differs from the wanted one
// (it only shares its target or container port), the caller is told which one it is, so that
// nothing is reported as added.
template <typename Kind>
ComposeFileEditor::Addition unchanged(std::string_view original, const ItemValue& found,
                                      const typename Kind::Entry& entry) {
    ComposeFileEditor::Addition addition{std::string(original), std::nullopt};
    if (!Kind::duplicate(*Kind::parse(*found.text), entry)) {
        addition.coveredBy = *found.text;
    }
    return addition;
}

// The item text for an entry, refused when the editor's own reading of it would not give the
// same entry back: written twice it would then be added twice, and never be found to remove.
template <typename Kind> std::string checkedItemText(const typename Kind::Entry& entry) {
    if (!text::isValidUtf8(entry.raw)) {
        throw EditError::malformedDocument(std::string(Kind::key) + " entry is not UTF-8 text");
    }
    std::string item = Kind::itemText(entry);
    if (!isSameEntry<Kind>(readBlockItem(item, Kind::key), entry)) {
        throw EditError::malformedDocument(std::string(Kind::key) + " entry '" + entry.raw +
                                           "' cannot be written so that it reads back");
    }
    return item;
}

// A one-line flow sequence: the offsets of its brackets and of each item's text in the line,
// and whether a comma follows the last item.
struct FlowSequence {
    std::size_t open = 0;
    std::size_t close = 0;
    struct Span {
        std::size_t begin;
        std::size_t end;
    };
    std::vector<Span> items;
    std::optional<std::size_t> trailingComma;
};

// The flow sequence starting at `open` ("[" on the key line). Items are cut only at commas
// outside quotes and nested brackets. What cannot be cut safely is refused: a sequence that does
// not close on its line, an empty item, a Unicode space outside quotes, text after the "]".
FlowSequence parseFlow(std::string_view line, std::size_t open, const std::string& key) {
    const auto unreadable = [&](const std::string& why) {
        return EditError::malformedDocument(key + " sequence " + why);
    };
    const auto spansLines = [&] {
        return EditError::malformedDocument(key + " sequence contains a nested mapping");
    };
    FlowSequence flow;
    flow.open = open;
    std::vector<FlowSequence::Span> pieces;
    std::size_t pieceStart = open + 1;
    int depth = 0;
    bool inPlain = false;
    std::size_t i = open + 1;
    for (;;) {
        if (i >= line.size()) {
            throw spansLines();
        }
        const char c = line[i];
        if (!inPlain && (c == '"' || c == '\'')) {
            if (!readQuoted(line, i)) {
                throw spansLines();
            }
            continue;
        }
        if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (depth == 0) {
                if (c == '}') {
                    throw unreadable("has an unmatched }");
                }
                break;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            pieces.push_back({pieceStart, i});
            pieceStart = i + 1;
        } else if (opensComment(line, i, inPlain)) {
            throw spansLines();
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            std::size_t next = i;
            if (text::isWhitespaceOrNewline(text::nextScalar(line, next))) {
                throw unreadable("holds a Unicode space");
            }
            i = next;
            inPlain = true;
            continue;
        }
        inPlain = inPlainAfter(line, i, inPlain);
        ++i;
    }
    flow.close = i;
    pieces.push_back({pieceStart, i});
    const std::string_view after = line.substr(flow.close + 1);
    const std::string_view afterTrimmed = trimmedBlanks(after);
    if (!afterTrimmed.empty() && !(afterTrimmed.front() == '#' && isBlank(after.front()))) {
        throw unreadable("is followed by other text");
    }
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        std::size_t begin = pieces[p].begin;
        std::size_t end = pieces[p].end;
        while (begin < end && isBlank(line[begin])) {
            ++begin;
        }
        while (end > begin && isBlank(line[end - 1])) {
            --end;
        }
        if (begin == end) {
            if (p + 1 == pieces.size() && (p > 0 || pieces.size() == 1)) {
                if (p > 0) {
                    flow.trailingComma = pieces[p].begin - 1;
                }
                continue;
            }
            throw unreadable("has an empty item");
        }
        flow.items.push_back({begin, end});
    }
    return flow;
}

template <typename Kind>
ComposeFileEditor::Addition editFlow(const FlowSequence& flow, const typename Kind::Entry& entry,
                                     Mode mode, std::size_t keyLine, Document& document,
                                     std::string_view original) {
    const std::string key = Kind::key;
    const std::string line(document.text(keyLine));
    std::optional<std::size_t> match;
    ItemValue matched;
    for (std::size_t i = 0; i < flow.items.size(); ++i) {
        const auto& span = flow.items[i];
        const std::string_view text =
            std::string_view(line).substr(span.begin, span.end - span.begin);
        // A key without a value (`[80: ]`) is refused: an edit would bring a comma or bracket
        // next to its colon, and YAML readers refuse `80:,` and `80:]`.
        if (text.back() == ':') {
            throw EditError::malformedDocument(key + " sequence holds a key without a value");
        }
        auto value = readFlowItem(text, key);
        if (!match && isSameEntry<Kind>(value, entry)) {
            match = i;
            matched = std::move(value);
        }
    }
    // Every edit keeps the user's spacing: an item goes in or out with its own separator, so
    // a remove after an add gives back the line it started from.
    std::string edited;
    if (mode == Mode::adding) {
        if (match) {
            return unchanged<Kind>(original, matched, entry);
        }
        const std::string item = checkedItemText<Kind>(entry);
        if (flow.items.empty()) {
            edited = line.substr(0, flow.open + 1) + item + line.substr(flow.open + 1);
        } else {
            const std::size_t at = flow.items.back().end;
            edited = line.substr(0, at) + ", " + item + line.substr(at);
        }
    } else {
        if (!match) {
            throw EditError::entryNotFound(entry.raw);
        }
        const std::size_t k = *match;
        std::size_t cutBegin = 0;
        std::size_t cutEnd = 0;
        if (k > 0) {
            cutBegin = flow.items[k - 1].end;
            cutEnd = flow.items[k].end;
        } else if (flow.items.size() > 1) {
            cutBegin = flow.items[0].begin;
            cutEnd = flow.items[1].begin;
        } else {
            cutBegin = flow.items[0].begin;
            cutEnd = flow.trailingComma ? *flow.trailingComma + 1 : flow.items[0].end;
        }
        edited = line.substr(0, cutBegin) + line.substr(cutEnd);
    }
    document.replace(keyLine, edited);
    return {document.joined(), std::nullopt};
}

struct BlockItem {
    std::size_t index;
    ItemValue value;
};

// The items of a block sequence: lines starting with "- ", all at one indent, either deeper
// than the key or, in the compact layout formatters write, at the key's own indent. Any other
// line within the sequence is refused, as is an item that continues on the next line.
std::vector<BlockItem> collectBlockItems(const std::string& key, std::size_t keyLine,
                                         std::size_t keyIndent, std::size_t blockEnd,
                                         const Document& document) {
    std::vector<BlockItem> items;
    std::optional<std::size_t> itemIndent;
    for (std::size_t i = keyLine + 1; i < blockEnd; ++i) {
        const std::string_view line = document.text(i);
        if (!isSignificant(line)) {
            continue;
        }
        const std::size_t indent = leadingSpaces(line);
        const bool item = isItemLine(line);
        if (!itemIndent) {
            if (indent < keyIndent || (indent == keyIndent && !item)) {
                break;
            }
            if (!item) {
                throw EditError::malformedDocument(key + " sequence contains a nested mapping");
            }
            itemIndent = indent;
        } else if (indent < *itemIndent || (indent == *itemIndent && !item)) {
            if (indent <= keyIndent && !(indent == keyIndent && item)) {
                break;
            }
            throw EditError::malformedDocument(key + " sequence is not one item a line");
        } else if (indent > *itemIndent) {
            if (item) {
                throw EditError::malformedDocument(key + " sequence is not one item a line");
            }
            throw EditError::malformedDocument(key + " sequence contains a nested mapping");
        }
        const std::size_t dash = line.find('-');
        items.push_back(BlockItem{i, readBlockItem(line.substr(dash + 1), key)});
    }
    return items;
}

// A comment line indented under the key: part of the key's (empty) value.
bool isCommentUnder(std::string_view line, std::size_t keyIndent) {
    return isComment(line) && leadingSpaces(line) > keyIndent;
}

template <typename Kind>
ComposeFileEditor::Addition
editBlock(const typename Kind::Entry& entry, Mode mode, Document& document, std::size_t keyLine,
          std::size_t keyIndent, std::size_t itemIndent, std::size_t blockEnd, bool keepKey,
          std::string_view original) {
    const std::vector<BlockItem> items =
        collectBlockItems(Kind::key, keyLine, keyIndent, blockEnd, document);
    const BlockItem* match = nullptr;
    for (const BlockItem& item : items) {
        if (isSameEntry<Kind>(item.value, entry)) {
            match = &item;
            break;
        }
    }
    if (mode == Mode::adding) {
        if (match) {
            return unchanged<Kind>(original, match->value, entry);
        }
        const std::string text = checkedItemText<Kind>(entry);
        std::size_t indent = itemIndent;
        std::size_t after = keyLine;
        if (!items.empty()) {
            indent = leadingSpaces(document.text(items.front().index));
            after = items.back().index;
        } else {
            // A key with no items keeps the comments under it above the new item, so that
            // removing the item again leaves the key as it was.
            while (after + 1 < blockEnd && isCommentUnder(document.text(after + 1), keyIndent)) {
                ++after;
            }
        }
        document.insert(after + 1, spaces(indent) + "- " + text);
        return {document.joined(), std::nullopt};
    }
    if (!match) {
        throw EditError::entryNotFound(entry.raw);
    }
    // A key written as the editor writes it goes with its last item. One that carries a comment,
    // or has comments between it and its items, stays where the user put it, as an empty list:
    // with no value at all Compose refuses the key. Comments after the item are not counted: the
    // editor puts a key it creates above the comments that end a service. A key that hides the
    // same key of a merged mapping stays too, or the merged entries would come back.
    const std::string keyText(document.text(keyLine));
    const std::size_t colon = *mappingKeyColon(keyText, keyIndent);
    bool comments = keepKey || !trimmedBlanks(keyText.substr(colon + 1)).empty();
    for (std::size_t i = keyLine + 1; i < match->index; ++i) {
        comments = comments || isCommentUnder(document.text(i), keyIndent);
    }
    document.erase(match->index);
    if (items.size() == 1) {
        if (comments) {
            document.replace(keyLine,
                             keyText.substr(0, colon + 1) + " []" + keyText.substr(colon + 1));
        } else {
            document.erase(keyLine);
        }
    }
    return {document.joined(), std::nullopt};
}

// Whether the mappings a service takes keys from (`<<: *defaults`, `<<: [*a, *b]`, `<<:` with a
// list of aliases or a mapping below it) hold a key, followed through the aliases of the file and
// the merges of the merged mappings. Only what the editor can read with certainty counts as
// `absent`: an alias it cannot follow to a block mapping, a key it cannot read or a layout it is
// unsure of gives `unknown`. Each alias costs a search of the text, so a file is given a fixed
// number of them and a fixed depth of merges: an alias bomb ends in `unknown`, not in a hang.
enum class MergedKey { absent, present, unknown };

class MergeReader {
public:
    MergeReader(const Document& document, std::string_view key) : document_(document), key_(key) {}

    // The merge key on `line`, a key of a mapping at `indent`.
    MergedKey mergeHolds(std::size_t line, std::size_t indent, int depth) {
        if (depth > maximumDepth) {
            return MergedKey::unknown;
        }
        const std::string_view text = document_.text(line);
        const auto colon = mergeColon(text, indent);
        if (!colon) {
            return MergedKey::unknown;
        }
        const std::string_view rest = text.substr(*colon + 1);
        const std::string_view value = trimmedBlanks(rest.substr(0, commentStart(rest)));
        const std::size_t valueOffset =
            document_.lines[line].offset + static_cast<std::size_t>(value.data() - text.data());
        if (value.starts_with('*')) {
            return aliasHolds(valueOffset, value, depth);
        }
        if (value.starts_with('[')) {
            return flowListHolds(valueOffset, value, depth);
        }
        if (!value.empty()) {
            return MergedKey::unknown;
        }
        const auto next = nextSignificant(line);
        if (!next || leadingSpaces(document_.text(*next)) < indent) {
            return MergedKey::unknown;
        }
        if (isItemLine(document_.text(*next))) {
            return blockListHolds(*next, indent, depth);
        }
        if (leadingSpaces(document_.text(*next)) == indent) {
            return MergedKey::unknown;
        }
        return mappingHolds(line, indent, depth + 1);
    }

private:
    static constexpr int maximumDepth = 16;
    static constexpr int maximumAliases = 64;

    // The colon of a merge key, written `<<:`, `<< :` or quoted.
    static std::optional<std::size_t> mergeColon(std::string_view text, std::size_t indent) {
        std::size_t pos = indent;
        if (text[pos] == '"' || text[pos] == '\'') {
            try {
                if (!readQuoted(text, pos)) {
                    return std::nullopt;
                }
            } catch (const EditError&) {
                return std::nullopt;
            }
        } else {
            pos += 2;
        }
        while (pos < text.size() && isBlank(text[pos])) {
            ++pos;
        }
        if (pos >= text.size() || text[pos] != ':') {
            return std::nullopt;
        }
        return pos;
    }

    static bool isAnchorNameCharacter(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    }

    // `*name` and nothing else; the name as all readers take it, or nothing.
    static std::optional<std::string_view> aliasName(std::string_view text) {
        if (text.size() < 2 || text.front() != '*' ||
            !std::all_of(text.begin() + 1, text.end(), isAnchorNameCharacter)) {
            return std::nullopt;
        }
        return text.substr(1);
    }

    std::optional<std::size_t> nextSignificant(std::size_t line) const {
        for (std::size_t i = line + 1; i < document_.size(); ++i) {
            if (isSignificant(document_.text(i))) {
                return i;
            }
        }
        return std::nullopt;
    }

    static MergedKey combined(MergedKey a, MergedKey b) {
        if (a == MergedKey::present || b == MergedKey::present) {
            return MergedKey::present;
        }
        return a == MergedKey::unknown || b == MergedKey::unknown ? MergedKey::unknown
                                                                  : MergedKey::absent;
    }

    // `[*a, *b]` on one line; `offset` is that of its "[" in the text.
    MergedKey flowListHolds(std::size_t offset, std::string_view value, int depth) {
        if (!value.ends_with(']')) {
            return MergedKey::unknown;
        }
        MergedKey result = MergedKey::absent;
        std::size_t start = 1;
        while (start < value.size()) {
            std::size_t end = value.find(',', start);
            if (end == std::string_view::npos) {
                end = value.size() - 1;
            }
            const std::string_view item = trimmedBlanks(value.substr(start, end - start));
            const std::size_t itemOffset =
                offset + static_cast<std::size_t>(item.data() - value.data());
            result = combined(result, aliasHolds(itemOffset, item, depth));
            if (result == MergedKey::present) {
                return result;
            }
            start = end + 1;
        }
        return result;
    }

    // A list of aliases below the merge key (at `indent` itself or deeper), one item a line.
    MergedKey blockListHolds(std::size_t first, std::size_t indent, int depth) {
        const std::size_t itemIndent = leadingSpaces(document_.text(first));
        MergedKey result = MergedKey::absent;
        for (std::size_t i = first; i < document_.size(); ++i) {
            const std::string_view line = document_.text(i);
            if (!isSignificant(line)) {
                continue;
            }
            const std::size_t own = leadingSpaces(line);
            if (own < itemIndent || (own == itemIndent && !isItemLine(line))) {
                if (own > indent || (own == indent && isItemLine(line))) {
                    return MergedKey::unknown;
                }
                break;
            }
            if (own > itemIndent) {
                return MergedKey::unknown;
            }
            std::string_view item = line.substr(own + 1);
            item = trimmedBlanks(item.substr(0, commentStart(item)));
            const std::size_t itemOffset =
                document_.lines[i].offset + static_cast<std::size_t>(item.data() - line.data());
            result = combined(result, aliasHolds(itemOffset, item, depth));
            if (result == MergedKey::present) {
                return result;
            }
        }
        return result;
    }

    // The block mapping below `parent` (a key at `parentIndent`).
    MergedKey mappingHolds(std::size_t parent, std::size_t parentIndent, int depth) {
        if (depth > maximumDepth) {
            return MergedKey::unknown;
        }
        const auto first = nextSignificant(parent);
        if (!first || leadingSpaces(document_.text(*first)) <= parentIndent ||
            !isReadableEntry(document_.text(*first))) {
            return MergedKey::unknown;
        }
        const std::size_t indent = leadingSpaces(document_.text(*first));
        MergedKey result = MergedKey::absent;
        for (std::size_t i = *first; i < document_.size(); ++i) {
            const std::string_view line = document_.text(i);
            if (!isSignificant(line)) {
                continue;
            }
            const std::size_t own = leadingSpaces(line);
            if (own <= parentIndent) {
                break;
            }
            if (own < indent) {
                return MergedKey::unknown;
            }
            if (own > indent) {
                continue;
            }
            const auto found = mappingKey(line, indent);
            if ((found && *found == key_) || isOtherSpellingOfKey(line, indent, key_)) {
                return MergedKey::present;
            }
            if ((found && *found == "<<") || isOtherSpellingOfKey(line, indent, "<<")) {
                result = combined(result, mergeHolds(i, indent, depth));
                if (result == MergedKey::present) {
                    return result;
                }
            } else if (!isReadableEntry(line) && !isItemLine(line) && line[indent] != ']' &&
                       line[indent] != '}') {
                return MergedKey::unknown;
            }
        }
        return result;
    }

    // The alias at `offset` of the text: the mapping of the last anchor of its name before it.
    MergedKey aliasHolds(std::size_t offset, std::string_view text, int depth) {
        const auto name = aliasName(text);
        if (!name || ++aliases_ > maximumAliases || depth >= maximumDepth) {
            return MergedKey::unknown;
        }
        const auto anchor = anchorBefore(offset, *name);
        if (!anchor) {
            return MergedKey::unknown;
        }
        const std::size_t line = lineAt(*anchor);
        if (!isAnchoredMapping(line, *anchor) || crossesDocuments(line, lineAt(offset))) {
            return MergedKey::unknown;
        }
        for (const auto& [anchorLine, state] : resolved_) {
            if (anchorLine == line) {
                // Still being read: an alias inside the node it names.
                return state.value_or(MergedKey::unknown);
            }
        }
        resolved_.push_back({line, std::nullopt});
        const std::size_t index = resolved_.size() - 1;
        const MergedKey result = mappingHolds(line, leadingSpaces(document_.text(line)), depth + 1);
        resolved_[index].second = result;
        return result;
    }

    // The offset of the last `&name` before `offset` that can be an anchor: one that stands where
    // a token starts. Nothing when there is none, or when the last one ends in a way readers
    // take differently.
    std::optional<std::size_t> anchorBefore(std::size_t offset, std::string_view name) const {
        const std::string_view source = document_.source;
        const std::string needle = "&" + std::string(name);
        std::size_t from = offset;
        while (from > 0) {
            const std::size_t at = source.rfind(needle, from - 1);
            if (at == std::string_view::npos) {
                return std::nullopt;
            }
            from = at;
            const char before = at == 0 ? '\n' : source[at - 1];
            if (!isBlank(before) && before != '\n' && before != '[' && before != '{' &&
                before != ',') {
                continue;
            }
            const std::size_t end = at + needle.size();
            const char after = end < source.size() ? source[end] : '\n';
            if (isAnchorNameCharacter(after)) {
                continue;
            }
            if (!isBlank(after) && after != '\r' && after != '\n') {
                return std::nullopt;
            }
            return at;
        }
        return std::nullopt;
    }

    // The line holding a byte of the (unedited) text.
    std::size_t lineAt(std::size_t offset) const {
        const auto after = std::upper_bound(
            document_.lines.begin(), document_.lines.end(), offset,
            [](std::size_t value, const Line& line) { return value < line.offset; });
        return static_cast<std::size_t>(after - document_.lines.begin()) - 1;
    }

    // Whether the anchor at `offset` is that of a block mapping the editor can read: it is the
    // whole value of a plain key (`x-defaults: &defaults`), and every key the line is indented
    // under has a block value too, so the line is no text inside a block scalar or a quoted text
    // over several lines.
    bool isAnchoredMapping(std::size_t line, std::size_t offset) const {
        const std::string_view text = document_.text(line);
        std::size_t indent = leadingSpaces(text);
        const auto colon = mappingKeyColon(text, indent);
        if (!colon || !isBlockValue(text.substr(*colon + 1)) ||
            trimmedBlanks(text.substr(*colon + 1)).data() !=
                text.data() + (offset - document_.lines[line].offset)) {
            return false;
        }
        for (std::size_t i = line; i-- > 0 && indent > 0;) {
            const std::string_view above = document_.text(i);
            if (!isSignificant(above) || leadingSpaces(above) >= indent) {
                continue;
            }
            indent = leadingSpaces(above);
            const auto aboveColon = mappingKeyColon(above, indent);
            if (!aboveColon || !isBlockValue(above.substr(*aboveColon + 1))) {
                return false;
            }
        }
        return indent == 0;
    }

    // Whether a document marker stands between two lines: an anchor names nothing in the next
    // document.
    bool crossesDocuments(std::size_t from, std::size_t to) const {
        for (std::size_t i = from + 1; i < to; ++i) {
            const std::string_view text = document_.text(i);
            if ((text.starts_with("---") || text.starts_with("...")) &&
                (text.size() == 3 || isBlank(text[3]))) {
                return true;
            }
        }
        return false;
    }

    const Document& document_;
    std::string_view key_;
    int aliases_ = 0;
    // The anchors followed so far: the line of each and what its mapping holds (nothing while it
    // is still being read).
    std::vector<std::pair<std::size_t, std::optional<MergedKey>>> resolved_;
};

template <typename Kind>
ComposeFileEditor::Addition perform(const typename Kind::Entry& entry, const std::string& service,
                                    std::string_view text, Mode mode) {
    const std::string key = Kind::key;
    Document document = splitLines(text);
    refuseHiddenStructure(document);

    // A top-level key before "services:" that the editor cannot read (tagged, anchored, quoted)
    // might be "services" too, and a reader takes the first of two.
    std::optional<std::size_t> servicesLine;
    bool unreadableKeyBefore = false;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const std::string_view line = document.text(i);
        if (const auto found = mappingKey(line, 0); found && *found == "services") {
            servicesLine = i;
            break;
        }
        unreadableKeyBefore =
            unreadableKeyBefore ||
            (!line.empty() && (line.front() == '!' || line.front() == '&' || line.front() == '?' ||
                               isOtherSpellingOfKey(line, 0, "services")));
    }
    if (!servicesLine) {
        throw EditError::malformedDocument("no services: mapping");
    }
    if (unreadableKeyBefore) {
        throw EditError::malformedDocument("a top-level key before services: cannot be read");
    }
    {
        const std::string_view line = document.text(*servicesLine);
        requireBlockValue(line.substr(*mappingKeyColon(line, 0) + 1), "services");
    }

    std::optional<std::size_t> serviceIndent;
    for (std::size_t i = *servicesLine + 1; i < document.size(); ++i) {
        if (isSignificant(document.text(i))) {
            serviceIndent = leadingSpaces(document.text(i));
            break;
        }
    }
    if (!serviceIndent || *serviceIndent == 0) {
        throw EditError::serviceNotFound(service);
    }
    const std::size_t S = *serviceIndent;

    // Every key of the services mapping is read, not just those up to the service: a service
    // written twice, once in a way the editor cannot read, is refused wherever the other stands.
    std::optional<std::size_t> serviceLine;
    for (std::size_t i = *servicesLine + 1; i < document.size(); ++i) {
        const std::string_view line = document.text(i);
        if (!isSignificant(line)) {
            continue;
        }
        const std::size_t indent = leadingSpaces(line);
        if (indent < S) {
            break;
        }
        if (indent != S) {
            continue;
        }
        if (isOtherSpellingOfKey(line, S, service)) {
            throw EditError::malformedDocument("service " + service +
                                               " is written with a quoted or spaced key");
        }
        if (const auto found = mappingKey(line, S)) {
            if (*found == service && !serviceLine) {
                serviceLine = i;
            }
            continue;
        }
        if (!isReadableEntry(line) && !isItemLine(line) && line[S] != ']' && line[S] != '}') {
            throw EditError::malformedDocument("services has a key the editor cannot read");
        }
    }
    if (!serviceLine) {
        throw EditError::serviceNotFound(service);
    }
    {
        const std::string_view line = document.text(*serviceLine);
        requireBlockValue(line.substr(*mappingKeyColon(line, S) + 1), "service " + service);
    }
    std::size_t blockEnd = document.size();
    std::optional<std::size_t> firstSignificant;
    std::optional<std::size_t> lastSignificant;
    for (std::size_t i = *serviceLine + 1; i < document.size(); ++i) {
        const std::string_view line = document.text(i);
        if (!isSignificant(line)) {
            continue;
        }
        if (leadingSpaces(line) <= S) {
            blockEnd = i;
            break;
        }
        if (!firstSignificant) {
            firstSignificant = i;
        }
        lastSignificant = i;
    }
    // The service's value must be a mapping: a sequence (deeper, or compact at the service's
    // own indent) or a scalar cannot take a key.
    if ((firstSignificant && !isReadableEntry(document.text(*firstSignificant))) ||
        (blockEnd < document.size() && leadingSpaces(document.text(blockEnd)) == S &&
         isItemLine(document.text(blockEnd)))) {
        throw EditError::malformedDocument("service " + service + " is not a mapping");
    }
    const std::size_t C =
        firstSignificant ? leadingSpaces(document.text(*firstSignificant)) : 2 * S;
    // Every key of the service is one the editor reads, at the indent of the first: a key it
    // cannot read might be the one it edits, and a line at another indent is no key of this
    // mapping. Neither an item of a compact sequence nor the closing bracket of a flow collection
    // over several lines is a key; both belong to the key above them.
    // A service that takes keys from a merge (`<<: *base`) may get this key from there too; its
    // own key hides that one whole, so while a merged mapping holds the key (or the editor cannot
    // tell) it neither creates nor drops the service's key: either would change entries the user
    // did not ask to change.
    std::vector<std::size_t> mergeLines;
    for (std::size_t i = *serviceLine + 1; i < blockEnd; ++i) {
        const std::string_view line = document.text(i);
        if (!isSignificant(line)) {
            continue;
        }
        const std::size_t indent = leadingSpaces(line);
        if (indent < C) {
            throw EditError::malformedDocument("service " + service + " is not indented evenly");
        }
        if (indent == C && !isReadableEntry(line) && !isItemLine(line) && line[C] != ']' &&
            line[C] != '}') {
            throw EditError::malformedDocument("service " + service +
                                               " has a key the editor cannot read");
        }
        if (const auto found = mappingKey(line, C);
            (found && *found == "<<") || isOtherSpellingOfKey(line, C, "<<")) {
            mergeLines.push_back(i);
        }
    }
    // Read before anything is edited: the reader finds anchors by their place in the text.
    const auto mergedKey = [&] {
        MergeReader reader(document, key);
        for (const std::size_t line : mergeLines) {
            if (const MergedKey held = reader.mergeHolds(line, C, 0); held != MergedKey::absent) {
                return held;
            }
        }
        return MergedKey::absent;
    };

    if (blockEnd == *serviceLine + 1) {
        if (mode == Mode::removing) {
            throw EditError::entryNotFound(entry.raw);
        }
        const std::string item = checkedItemText<Kind>(entry);
        document.insert(*serviceLine + 1, spaces(2 * S) + key + ":");
        document.insert(*serviceLine + 2, spaces(3 * S) + "- " + item);
        return {document.joined(), std::nullopt};
    }

    for (std::size_t i = *serviceLine + 1; i < blockEnd; ++i) {
        const std::string_view line = document.text(i);
        if (const auto colon = mappingKeyColon(line, C);
            colon && line.substr(C, *colon - C) == key) {
            const std::string_view rest = line.substr(*colon + 1);
            const std::string_view value = trimmedBlanks(rest);
            if (value.starts_with('[')) {
                const std::size_t open = line.find('[', *colon + 1);
                const FlowSequence flow = parseFlow(line, open, key);
                return editFlow<Kind>(flow, entry, mode, i, document, text);
            }
            if (!value.empty() && !(value.front() == '#' && isBlank(rest.front()))) {
                throw EditError::malformedDocument(key + " has a value on its own line");
            }
            const bool keepKey =
                mode == Mode::removing && !mergeLines.empty() && mergedKey() != MergedKey::absent;
            return editBlock<Kind>(entry, mode, document, i, C, C + S, blockEnd, keepKey, text);
        }
        if (isOtherSpellingOfKey(line, C, key)) {
            throw EditError::malformedDocument(key + " is written with a quoted or spaced key");
        }
    }
    if (mode == Mode::removing) {
        throw EditError::entryNotFound(entry.raw);
    }
    if (!mergeLines.empty() && mergedKey() != MergedKey::absent) {
        throw EditError::malformedDocument("service " + service +
                                           " takes keys from a merge (<<) that may hold " + key);
    }
    const std::string item = checkedItemText<Kind>(entry);
    const std::size_t after = lastSignificant.value_or(*serviceLine);
    document.insert(after + 1, spaces(C) + key + ":");
    document.insert(after + 2, spaces(C + S) + "- " + item);
    return {document.joined(), std::nullopt};
}

} // namespace

ComposeFileEditor::Addition ComposeFileEditor::addingPort(const ComposePortMapping& port,
                                                          const std::string& service,
                                                          std::string_view text) {
    return perform<PortKind>(port, service, text, Mode::adding);
}

ComposeFileEditor::Addition ComposeFileEditor::addingVolume(const ComposeVolumeMount& volume,
                                                            const std::string& service,
                                                            std::string_view text) {
    return perform<VolumeKind>(volume, service, text, Mode::adding);
}

std::string ComposeFileEditor::addPort(const ComposePortMapping& port, const std::string& service,
                                       std::string_view text) {
    return addingPort(port, service, text).text;
}

std::string ComposeFileEditor::removePort(const ComposePortMapping& port,
                                          const std::string& service, std::string_view text) {
    return perform<PortKind>(port, service, text, Mode::removing).text;
}

std::string ComposeFileEditor::addVolume(const ComposeVolumeMount& volume,
                                         const std::string& service, std::string_view text) {
    return addingVolume(volume, service, text).text;
}

std::string ComposeFileEditor::removeVolume(const ComposeVolumeMount& volume,
                                            const std::string& service, std::string_view text) {
    return perform<VolumeKind>(volume, service, text, Mode::removing).text;
}

std::string ComposeFileEditor::portItemText(const ComposePortMapping& port) {
    return doubleQuoted(port.raw);
}

std::string ComposeFileEditor::volumeItemText(const ComposeVolumeMount& volume) {
    return needsQuoting(volume.raw) ? doubleQuoted(volume.raw) : volume.raw;
}

bool ComposeFileEditor::needsQuoting(std::string_view text) {
    if (text.empty()) {
        return true;
    }
    for (const char c : text) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '/' ||
                             c == ':' || c == '~' || c == '+' || c == '-';
        if (!allowed) {
            return true;
        }
    }
    if (text.find(": ") != std::string_view::npos || text.back() == ':') {
        return true;
    }
    constexpr std::string_view indicators = "-?:#&*!|>'\"%@`";
    if (indicators.find(text.front()) != std::string_view::npos) {
        return true;
    }
    return text.front() == ' ' || text.back() == ' ';
}

} // namespace tidewell
