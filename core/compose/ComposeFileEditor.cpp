#include "core/compose/ComposeFileEditor.h"

#include "core/support/Text.h"

#include <algorithm>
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

    void insert(std::size_t index, const std::string& text) {
        const Line line = keep(text, usesCRLF);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), line);
    }

    void replace(std::size_t index, const std::string& text) {
        lines[index] = keep(text, lines[index].carriageReturn != 0);
    }

    void erase(std::size_t index) {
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

Document splitLines(std::string_view text) {
    if (text.size() > maximumDocumentSize) {
        throw EditError::malformedDocument("document too large");
    }
    Document document;
    document.source = text;
    document.lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                           1);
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
    document.usesCRLF = !document.lines.empty() && document.lines.front().carriageReturn;
    return document;
}

std::size_t leadingSpaces(std::string_view line) {
    std::size_t count = 0;
    while (count < line.size() && line[count] == ' ') {
        ++count;
    }
    return count;
}

// Trimmed of tab and Unicode space separators; ASCII-only lines (nearly all of a compose file)
// take the quick path.
std::string_view trimmed(std::string_view line, std::string& scratch) {
    bool ascii = true;
    for (const char c : line) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii) {
        scratch = text::trimWhitespace(line);
        return scratch;
    }
    std::size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) {
        ++first;
    }
    std::size_t last = line.size();
    while (last > first && (line[last - 1] == ' ' || line[last - 1] == '\t')) {
        --last;
    }
    return line.substr(first, last - first);
}

bool isSignificant(std::string_view line) {
    std::string scratch;
    const std::string_view text = trimmed(line, scratch);
    return !text.empty() && text.front() != '#';
}

std::optional<std::string_view> mappingKey(std::string_view line, std::size_t indent) {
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
    return key;
}

std::string spaces(std::size_t count) {
    return std::string(count, ' ');
}

std::string unquote(std::string_view text) {
    if (text.size() >= 2 && ((text.front() == '"' && text.back() == '"') ||
                             (text.front() == '\'' && text.back() == '\''))) {
        return std::string(text.substr(1, text.size() - 2));
    }
    return std::string(text);
}

std::string extractItemScalar(std::string_view line) {
    std::string scratch;
    std::string_view text = trimmed(line, scratch);
    if (text == "-") {
        text = {};
    } else if (text.starts_with("- ")) {
        text.remove_prefix(2);
    }
    std::string inner;
    std::string innerCopy(text);
    return unquote(trimmed(innerCopy, inner));
}

bool isWhitespaceText(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        if (!text::isWhitespaceOrNewline(text::nextScalar(text, offset))) {
            return false;
        }
    }
    return true;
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

// Backslashes, double quotes and control characters escaped for a YAML double-quoted scalar.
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
        } else if (scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029) {
            // Line breaks to a YAML reader.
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
        return existing.hostPort == wanted.hostPort &&
               existing.hostIP.value_or("") == wanted.hostIP.value_or("");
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
    static std::string itemText(const Entry& entry) {
        return ComposeFileEditor::volumeItemText(entry);
    }
};

struct FlowSequence {
    std::string_view head;
    std::vector<std::string> items;
    std::string_view tail;
};

std::optional<FlowSequence> parseFlow(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t open = line.find('[', colon + 1);
    if (open == std::string_view::npos ||
        !isWhitespaceText(line.substr(colon + 1, open - colon - 1))) {
        return std::nullopt;
    }
    const std::size_t close = line.find(']', open + 1);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    FlowSequence flow{line.substr(0, open + 1), {}, line.substr(close)};
    for (const std::string& piece : text::split(line.substr(open + 1, close - open - 1), ",")) {
        std::string item = text::trimWhitespace(piece);
        if (!item.empty()) {
            flow.items.push_back(std::move(item));
        }
    }
    return flow;
}

struct BlockItem {
    std::size_t index;
    std::size_t indent;
    std::string scalar;
};

std::vector<BlockItem> collectBlockItems(const std::string& key, std::size_t keyLine,
                                         std::size_t keyIndent, std::size_t blockEnd,
                                         const Document& document) {
    std::vector<BlockItem> items;
    std::string scratch;
    for (std::size_t i = keyLine + 1; i < blockEnd; ++i) {
        const std::string_view line = document.text(i);
        if (!isSignificant(line)) {
            continue;
        }
        const std::size_t indent = leadingSpaces(line);
        if (indent <= keyIndent) {
            break;
        }
        const std::string_view text = trimmed(line, scratch);
        if (!(text.starts_with("- ") || text == "-")) {
            throw EditError::malformedDocument(key + " sequence contains a nested mapping");
        }
        std::string scalar = extractItemScalar(line);
        if (looksLikeLongSyntax(scalar)) {
            throw EditError::malformedDocument(key + " entry '" + scalar + "' uses long syntax");
        }
        items.push_back(BlockItem{i, indent, std::move(scalar)});
    }
    return items;
}

std::string joinItems(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += items[i];
    }
    return out;
}

template <typename Kind>
std::string editFlow(FlowSequence flow, const typename Kind::Entry& entry, Mode mode,
                     std::size_t keyLine, Document& document, std::string_view original) {
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < flow.items.size(); ++i) {
        const auto parsed = Kind::parse(unquote(flow.items[i]));
        if (parsed && Kind::same(*parsed, entry)) {
            match = i;
            break;
        }
    }
    if (mode == Mode::adding) {
        if (match) {
            return std::string(original);
        }
        flow.items.push_back(Kind::itemText(entry));
    } else {
        if (!match) {
            throw EditError::entryNotFound(entry.raw);
        }
        flow.items.erase(flow.items.begin() + static_cast<std::ptrdiff_t>(*match));
        if (flow.items.empty()) {
            document.erase(keyLine);
            return document.joined();
        }
    }
    document.replace(keyLine,
                     std::string(flow.head) + joinItems(flow.items) + std::string(flow.tail));
    return document.joined();
}

template <typename Kind>
std::string editBlock(const typename Kind::Entry& entry, Mode mode, Document& document,
                      std::size_t keyLine, std::size_t keyIndent, std::size_t itemIndent,
                      std::size_t blockEnd, std::string_view original) {
    const std::vector<BlockItem> items =
        collectBlockItems(Kind::key, keyLine, keyIndent, blockEnd, document);
    const BlockItem* match = nullptr;
    for (const BlockItem& item : items) {
        const auto parsed = Kind::parse(item.scalar);
        if (parsed && Kind::same(*parsed, entry)) {
            match = &item;
            break;
        }
    }
    if (mode == Mode::adding) {
        if (match) {
            return std::string(original);
        }
        const std::size_t indent = items.empty() ? itemIndent : items.front().indent;
        const std::size_t after = items.empty() ? keyLine : items.back().index;
        document.insert(after + 1, spaces(indent) + "- " + Kind::itemText(entry));
        return document.joined();
    }
    if (!match) {
        throw EditError::entryNotFound(entry.raw);
    }
    document.erase(match->index);
    if (items.size() == 1) {
        document.erase(keyLine);
    }
    return document.joined();
}

template <typename Kind>
std::string perform(const typename Kind::Entry& entry, const std::string& service,
                    std::string_view text, Mode mode) {
    const std::string key = Kind::key;
    Document document = splitLines(text);

    std::optional<std::size_t> servicesLine;
    for (std::size_t i = 0; i < document.size(); ++i) {
        if (const auto found = mappingKey(document.text(i), 0); found && *found == "services") {
            servicesLine = i;
            break;
        }
    }
    if (!servicesLine) {
        throw EditError::malformedDocument("no services: mapping");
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
        if (indent == S) {
            if (const auto found = mappingKey(line, S); found && *found == service) {
                serviceLine = i;
                break;
            }
        }
    }
    if (!serviceLine) {
        throw EditError::serviceNotFound(service);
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

    if (blockEnd == *serviceLine + 1) {
        if (mode == Mode::removing) {
            throw EditError::entryNotFound(entry.raw);
        }
        document.insert(*serviceLine + 1, spaces(2 * S) + key + ":");
        document.insert(*serviceLine + 2, spaces(3 * S) + "- " + Kind::itemText(entry));
        return document.joined();
    }

    const std::size_t C =
        firstSignificant ? leadingSpaces(document.text(*firstSignificant)) : 2 * S;
    for (std::size_t i = *serviceLine + 1; i < blockEnd; ++i) {
        if (const auto found = mappingKey(document.text(i), C); found && *found == key) {
            if (auto flow = parseFlow(document.text(i))) {
                return editFlow<Kind>(std::move(*flow), entry, mode, i, document, text);
            }
            return editBlock<Kind>(entry, mode, document, i, C, C + S, blockEnd, text);
        }
    }
    if (mode == Mode::removing) {
        throw EditError::entryNotFound(entry.raw);
    }
    const std::size_t after = lastSignificant.value_or(*serviceLine);
    document.insert(after + 1, spaces(C) + key + ":");
    document.insert(after + 2, spaces(C + S) + "- " + Kind::itemText(entry));
    return document.joined();
}

} // namespace

std::string ComposeFileEditor::addPort(const ComposePortMapping& port, const std::string& service,
                                       std::string_view text) {
    return perform<PortKind>(port, service, text, Mode::adding);
}

std::string ComposeFileEditor::removePort(const ComposePortMapping& port,
                                          const std::string& service, std::string_view text) {
    return perform<PortKind>(port, service, text, Mode::removing);
}

std::string ComposeFileEditor::addVolume(const ComposeVolumeMount& volume,
                                         const std::string& service, std::string_view text) {
    return perform<VolumeKind>(volume, service, text, Mode::adding);
}

std::string ComposeFileEditor::removeVolume(const ComposeVolumeMount& volume,
                                            const std::string& service, std::string_view text) {
    return perform<VolumeKind>(volume, service, text, Mode::removing);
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
