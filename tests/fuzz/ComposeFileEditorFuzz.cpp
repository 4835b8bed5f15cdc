// libFuzzer target for the compose file editor. The input's first line names the entry
// ("p" or "v", then the service, a tab and the entry's short-syntax text); the rest is the file.
// Checked on every input: only EditError escapes; an add repeated changes nothing; a remove after
// an add gives back the text; lines outside the edited sequence stay; and, when the file is YAML
// to libyaml, the result is YAML whose tree differs from the original by exactly the entry.
#include "core/compose/ComposeFileEditor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <yaml.h>

namespace {

using tidewell::ComposeFileEditor;
using tidewell::ComposePortMapping;
using tidewell::ComposeVolumeMount;

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "invariant broken: %s\n", why);
    std::abort();
}

// A YAML node as libyaml reads it; aliases stay references, so an edit shows up once.
struct Node {
    enum Kind { scalar, sequence, mapping, alias } kind = scalar;
    std::string tag;
    std::string anchor;
    std::string value;
    bool plain = true;
    std::vector<Node> children; // a mapping's keys and values alternate

    bool operator==(const Node&) const = default;
    bool isNull() const {
        return kind == scalar && plain && tag.empty() &&
               (value.empty() || value == "~" || value == "null" || value == "Null" ||
                value == "NULL");
    }
};

std::string text(const yaml_char_t* bytes) {
    return bytes ? std::string(reinterpret_cast<const char*>(bytes)) : std::string();
}

// Every document of the text, or nothing when libyaml refuses it.
std::optional<std::vector<Node>> parseYaml(std::string_view input) {
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) {
        return std::nullopt;
    }
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(input.data()),
                                 input.size());
    std::vector<Node> documents;
    std::vector<Node> stack;
    bool ok = true;
    for (bool done = false; !done;) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event)) {
            ok = false;
            break;
        }
        Node node;
        bool push = false;
        bool complete = false;
        switch (event.type) {
        case YAML_STREAM_END_EVENT:
            done = true;
            break;
        case YAML_SCALAR_EVENT:
            node.tag = text(event.data.scalar.tag);
            node.anchor = text(event.data.scalar.anchor);
            node.value.assign(reinterpret_cast<const char*>(event.data.scalar.value),
                              event.data.scalar.length);
            node.plain = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
            complete = true;
            break;
        case YAML_ALIAS_EVENT:
            node.kind = Node::alias;
            node.value = text(event.data.alias.anchor);
            complete = true;
            break;
        case YAML_SEQUENCE_START_EVENT:
            node.kind = Node::sequence;
            node.tag = text(event.data.sequence_start.tag);
            node.anchor = text(event.data.sequence_start.anchor);
            push = true;
            break;
        case YAML_MAPPING_START_EVENT:
            node.kind = Node::mapping;
            node.tag = text(event.data.mapping_start.tag);
            node.anchor = text(event.data.mapping_start.anchor);
            push = true;
            break;
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
            node = std::move(stack.back());
            stack.pop_back();
            complete = true;
            break;
        default:
            break;
        }
        yaml_event_delete(&event);
        if (push) {
            stack.push_back(std::move(node));
        } else if (complete) {
            if (stack.empty()) {
                documents.push_back(std::move(node));
            } else {
                stack.back().children.push_back(std::move(node));
            }
        }
    }
    yaml_parser_delete(&parser);
    if (!ok) {
        return std::nullopt;
    }
    return documents;
}

// The value of the first key `name` of a mapping (the editor edits the first one too).
Node* member(Node& map, std::string_view name) {
    if (map.kind != Node::mapping) {
        return nullptr;
    }
    for (std::size_t i = 0; i + 1 < map.children.size(); i += 2) {
        const Node& key = map.children[i];
        if (key.kind == Node::scalar && key.value == name) {
            return &map.children[i + 1];
        }
    }
    return nullptr;
}

struct Entry {
    bool isPort;
    std::optional<ComposePortMapping> port;
    std::optional<ComposeVolumeMount> volume;
    const char* key() const { return isPort ? "ports" : "volumes"; }
    const std::string& raw() const { return isPort ? port->raw : volume->raw; }
};

// The editor's same-entry rule, restated.
bool sameEntry(const Entry& wanted, const std::string& itemText) {
    if (wanted.isPort) {
        const auto existing = ComposePortMapping::parse(itemText);
        if (!existing) {
            return false;
        }
        auto transport = [](const std::optional<std::string>& t) {
            return t && *t == "tcp" ? std::nullopt : t;
        };
        const auto& w = *wanted.port;
        if (existing->containerPort != w.containerPort ||
            transport(existing->transport) != transport(w.transport)) {
            return false;
        }
        return !w.hostPort ||
               (existing->hostPort == w.hostPort && existing->hostPortEnd == w.hostPortEnd &&
                existing->hostIP.value_or("") == w.hostIP.value_or(""));
    }
    const auto existing = ComposeVolumeMount::parse(itemText);
    return existing && existing->target == wanted.volume->target;
}

bool isItemScalar(const Node& node) {
    return node.kind == Node::scalar && node.tag.empty() && node.anchor.empty();
}

// The edited file's documents must equal the original's with the one change applied to the
// service's sequence. Only the first document holding a "services" mapping is edited.
void checkTree(const std::vector<Node>& before, const std::string& after, const Entry& entry,
               const std::string& service, bool adding) {
    auto parsed = parseYaml(after);
    if (!parsed) {
        fail("the edited file is not YAML");
    }
    std::vector<Node> expected = before;
    Node* root = nullptr;
    for (Node& document : expected) {
        if (member(document, "services")) {
            root = &document;
            break;
        }
    }
    Node* services = root ? member(*root, "services") : nullptr;
    Node* block = services ? member(*services, service) : nullptr;
    if (!block || (block->kind != Node::mapping && !block->isNull())) {
        fail("the editor edited a service that libyaml does not see");
    }
    if (block->isNull()) {
        Node map;
        map.kind = Node::mapping;
        map.tag = block->tag;
        map.anchor = block->anchor;
        *block = map;
    }
    Node* sequence = member(*block, entry.key());
    Node item;
    item.value = entry.raw();
    item.plain = ComposeFileEditor::needsQuoting(entry.raw()) == false && !entry.isPort;
    if (adding) {
        if (!sequence) {
            Node key;
            key.value = entry.key();
            Node list;
            list.kind = Node::sequence;
            list.children.push_back(item);
            block->children.push_back(key);
            block->children.push_back(list);
        } else if (sequence->isNull()) {
            Node list;
            list.kind = Node::sequence;
            list.children.push_back(item);
            *sequence = list;
        } else {
            sequence->children.push_back(item);
        }
        if (*parsed != expected) {
            fail("the tree after an add differs by more than the entry");
        }
        return;
    }
    if (!sequence || sequence->kind != Node::sequence) {
        fail("the editor removed from a sequence that libyaml does not see");
    }
    auto& items = sequence->children;
    std::size_t k = 0;
    while (k < items.size() && !(isItemScalar(items[k]) && sameEntry(entry, items[k].value))) {
        ++k;
    }
    if (k == items.size()) {
        fail("the editor removed an entry that libyaml does not see");
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(k));
    if (*parsed == expected) {
        return;
    }
    if (items.empty()) {
        // The last item may take its key along, or leave the key without a value.
        Node null;
        *sequence = null;
        if (*parsed == expected) {
            return;
        }
        for (std::size_t i = 0; i + 1 < block->children.size(); i += 2) {
            if (&block->children[i + 1] == sequence) {
                block->children.erase(block->children.begin() + static_cast<std::ptrdiff_t>(i),
                                      block->children.begin() + static_cast<std::ptrdiff_t>(i + 2));
                break;
            }
        }
        if (*parsed == expected) {
            return;
        }
        // A service left without keys reads as null.
        if (block->children.empty()) {
            Node emptied;
            emptied.anchor = block->anchor;
            emptied.tag = block->tag;
            *block = emptied;
            if (*parsed == expected) {
                return;
            }
        }
    }
    fail("the tree after a remove differs by more than the entry");
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

// The length of the longest common subsequence of two runs of lines.
std::size_t commonLines(const std::vector<std::string_view>& a, std::size_t aBegin,
                        std::size_t aEnd, const std::vector<std::string_view>& b,
                        std::size_t bBegin, std::size_t bEnd) {
    std::vector<std::size_t> row(bEnd - bBegin + 1, 0);
    for (std::size_t i = aBegin; i < aEnd; ++i) {
        std::size_t diagonal = 0;
        for (std::size_t j = bBegin; j < bEnd; ++j) {
            const std::size_t above = row[j - bBegin + 1];
            row[j - bBegin + 1] = a[i] == b[j] ? diagonal + 1 : std::max(above, row[j - bBegin]);
            diagonal = above;
        }
    }
    return row.back();
}

// Every line but the few removed and added is unchanged and in its place; line ends stay of one
// kind. Removing a sequence's last item takes its key along, and lines between the two (a
// comment less indented than the key) stay: the lines that stay are matched, not only the
// common start and end.
void checkLines(std::string_view before, std::string_view after, std::size_t maxRemoved,
                std::size_t maxAdded) {
    const auto a = lines(before);
    const auto b = lines(after);
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
        ++suffix;
    }
    const std::size_t kept =
        commonLines(a, prefix, a.size() - suffix, b, prefix, b.size() - suffix);
    if (a.size() - prefix - suffix - kept > maxRemoved ||
        b.size() - prefix - suffix - kept > maxAdded) {
        fail("lines outside the edited sequence changed");
    }
    // The last line keeps its line break or its lack of one. Where an edit took the last lines of
    // a file without a final break, a blank line before them is the last line now: the text then
    // ends with the break before it. That holds too when the same remove rewrote a line above
    // (a list it emptied reads "[]").
    const bool onlyTookLines =
        !before.ends_with('\n') && commonLines(a, 0, a.size(), b, 0, b.size()) == b.size();
    const bool endsOnKeptBlank =
        !before.ends_with('\n') && b.size() >= 2 && b.back().empty() &&
        b[b.size() - 2] != a.back() &&
        std::find(a.rbegin() + 1, a.rend(), std::string_view()) != a.rend();
    if (before.ends_with('\n') != after.ends_with('\n') && !onlyTookLines && !endsOnKeptBlank) {
        fail("the final line break changed");
    }
    const auto count = [](std::string_view text, std::string_view what) {
        std::size_t n = 0;
        for (std::size_t i = text.find(what); i != std::string_view::npos;
             i = text.find(what, i + 1)) {
            ++n;
        }
        return n;
    };
    // A file with one kind of line end keeps it.
    const std::size_t breaks = count(before, "\n");
    if (breaks > 0 && count(before, "\r") == 0 && count(after, "\r") != 0) {
        fail("CR added to an LF file");
    }
    if (breaks > 0 && count(before, "\r\n") == breaks && count(before, "\r") == breaks &&
        count(after, "\r\n") != count(after, "\n")) {
        fail("line ends became mixed in a CRLF file");
    }
}

// A key without items that carries a comment (on its line or under it) keeps its line once an
// added item goes again, as an empty list: "ports: # c" comes back as "ports: [] # c". Nothing
// else may differ.
bool onlyKeyGotAnEmptyList(std::string_view before, std::string_view after, const Entry& entry) {
    const auto a = lines(before);
    const auto b = lines(after);
    if (a.size() != b.size()) {
        return false;
    }
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) {
            continue;
        }
        ++differing;
        const std::size_t indent = a[i].find_first_not_of(' ');
        const std::string key = std::string(entry.key()) + ":";
        if (indent == std::string_view::npos || !a[i].substr(indent).starts_with(key)) {
            return false;
        }
        const std::size_t colon = indent + key.size();
        std::string expected(a[i].substr(0, colon));
        expected += " []";
        expected += a[i].substr(colon);
        if (b[i] != expected) {
            return false;
        }
    }
    return differing == 1;
}

std::string edit(const Entry& entry, const std::string& service, std::string_view text,
                 bool adding) {
    if (entry.isPort) {
        return adding ? ComposeFileEditor::addPort(*entry.port, service, text)
                      : ComposeFileEditor::removePort(*entry.port, service, text);
    }
    return adding ? ComposeFileEditor::addVolume(*entry.volume, service, text)
                  : ComposeFileEditor::removeVolume(*entry.volume, service, text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = bytes.find('\n');
    if (bytes.empty() || newline == std::string_view::npos) {
        return 0;
    }
    const std::string_view header = bytes.substr(1, newline - 1);
    const std::string_view document = bytes.substr(newline + 1);
    const std::size_t tab = header.find('\t');
    const std::string service(tab == std::string_view::npos ? "web" : header.substr(0, tab));
    const std::string_view entryText =
        tab == std::string_view::npos ? header : header.substr(tab + 1);

    Entry entry{(bytes[0] & 1) == 0, std::nullopt, std::nullopt};
    if (entry.isPort) {
        entry.port = ComposePortMapping::parse(entryText);
        if (!entry.port) {
            // Text that is no port item becomes a bind address, to reach the quoting paths.
            entry.port = ComposePortMapping(std::string(entryText), 8080, 80, std::nullopt);
        }
    } else {
        entry.volume = ComposeVolumeMount::parse(entryText);
        if (!entry.volume) {
            entry.volume = ComposeVolumeMount(std::string(entryText), "/data", false);
        }
    }

    const auto before = parseYaml(document);
    try {
        const std::string added = edit(entry, service, document, true);
        if (edit(entry, service, added, true) != added) {
            fail("adding twice changed the text again");
        }
        if (added == document) {
            // The add found the entry: a remove must find it too.
            edit(entry, service, document, false);
        } else {
            checkLines(document, added, 1, 2);
            if (before) {
                checkTree(*before, added, entry, service, true);
            }
            const std::string restored = edit(entry, service, added, false);
            if (restored != document && !onlyKeyGotAnEmptyList(document, restored, entry)) {
                // A key without items looks, once it has one, like a key the editor created:
                // removing the item takes the key along. Nothing else may differ.
                const auto a = lines(document);
                const auto b = lines(restored);
                bool keyOnly = b.size() + 1 == a.size();
                std::size_t i = 0;
                while (keyOnly && i < b.size() && a[i] == b[i]) {
                    ++i;
                }
                const std::string_view removed = keyOnly ? a[i] : std::string_view();
                const std::size_t indent = removed.find_first_not_of(' ');
                keyOnly = keyOnly && indent != std::string_view::npos &&
                          removed.substr(indent).starts_with(std::string(entry.key()) + ":") &&
                          std::equal(a.begin() + static_cast<std::ptrdiff_t>(i) + 1, a.end(),
                                     b.begin() + static_cast<std::ptrdiff_t>(i));
                if (!keyOnly) {
                    fail("a remove after an add did not give back the text");
                }
            }
        }
    } catch (const ComposeFileEditor::EditError&) {
    }
    try {
        const std::string removed = edit(entry, service, document, false);
        checkLines(document, removed, 2, 1);
        if (before) {
            checkTree(*before, removed, entry, service, false);
        }
    } catch (const ComposeFileEditor::EditError&) {
    }
    return 0;
}
