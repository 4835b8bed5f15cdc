#include "core/support/StrictJsonReader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tidewell::json::stream {

namespace {

// Deeper documents are left to the tree reader, which has no limit of its own.
constexpr std::size_t kMaxDepth = 256;

bool isWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view token) {
    while (!token.empty() && isWhitespace(token.back())) {
        token.remove_suffix(1);
    }
    if (token.empty()) {
        throw Refused{};
    }
    return token;
}

std::string_view trimmedToken(Value& value) {
    std::string_view token = value.raw_json_token();
    while (!token.empty() && isWhitespace(token.back())) {
        token.remove_suffix(1);
    }
    if (token.empty()) {
        throw Refused{};
    }
    return token;
}

// Moves the parser past a scalar just read from its token. A scalar left unread would be skipped
// by the parser, and its skipping is lenient: it would pass over a stray ":" and what follows.
void consumeString(Value& value) {
    simdjson::ondemand::raw_json_string raw;
    check(value.get_raw_json_string().get(raw));
}

void consumeNumber(Value& value, bool integer) {
    if (integer) {
        std::int64_t number = 0;
        if (value.get_int64().get(number) == simdjson::SUCCESS) {
            return;
        }
    }
    double number = 0;
    check(value.get_double().get(number));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

unsigned readHex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) {
        throw Refused{};
    }
    unsigned code = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0) {
            throw Refused{};
        }
        code = code * 16 + static_cast<unsigned>(digit);
    }
    return code;
}

void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The text between the quotes, escapes resolved. The parser has already checked the document's
// UTF-8 and refused raw control characters inside strings; quotes and escapes are checked here.
void unescapeInto(std::string_view content, std::string& out) {
    out.clear();
    out.reserve(content.size());
    std::size_t i = 0;
    while (i < content.size()) {
        const char c = content[i];
        if (c == '"' || static_cast<unsigned char>(c) < 0x20) {
            throw Refused{};
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= content.size()) {
            throw Refused{};
        }
        const char escape = content[i + 1];
        i += 2;
        switch (escape) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            unsigned code = readHex4(content, i);
            i += 4;
            if (code >= 0xDC00 && code <= 0xDFFF) {
                throw Refused{};
            }
            if (code >= 0xD800 && code <= 0xDBFF) {
                if (i + 2 > content.size() || content[i] != '\\' || content[i + 1] != 'u') {
                    throw Refused{};
                }
                const unsigned low = readHex4(content, i + 2);
                if (low < 0xDC00 || low > 0xDFFF) {
                    throw Refused{};
                }
                i += 6;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(out, code);
            break;
        }
        default:
            throw Refused{};
        }
    }
}

// Texts are short, so one plain pass beats two library searches.
bool needsUnescaping(std::string_view content) {
    for (const char c : content) {
        if (c == '\\' || c == '"') {
            return true;
        }
    }
    return false;
}

// The bytes between the quotes of a string token; the parser moves past it. The bytes stay
// where they are in the document.
std::string_view stringContent(Value& value, std::string_view rawToken) {
    const std::string_view token = trimmed(rawToken);
    if (token.size() < 2 || token.front() != '"' || token.back() != '"') {
        throw Refused{};
    }
    consumeString(value);
    return token.substr(1, token.size() - 2);
}

std::string_view stringContent(Value& value) {
    return stringContent(value, value.raw_json_token());
}

// The text of a string token already known to start with a quote.
std::string stringFromToken(Value& value, std::string_view rawToken) {
    const std::string_view content = stringContent(value, rawToken);
    if (!needsUnescaping(content)) {
        return std::string(content);
    }
    std::string out;
    unescapeInto(content, out);
    return out;
}

// Digits of a JSON number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
struct NumberShape {
    bool valid = false;
    bool integer = false;
};

NumberShape shapeOf(std::string_view text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        return i - start;
    };
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (digits() == 0) {
        return {};
    }
    bool integer = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        integer = false;
        if (digits() == 0) {
            return {};
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        integer = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return {};
        }
    }
    return {i == text.size(), integer};
}

std::optional<std::int64_t> integerOf(std::string_view text) {
    const bool negative = text.front() == '-';
    std::uint64_t magnitude = 0;
    for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > limit + 1) {
            return std::nullopt;
        }
        return magnitude == limit + 1 ? std::numeric_limits<std::int64_t>::min()
                                      : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

// True for an integer within 64 bits, signed or not: the tree reader keeps those as integers.
bool fitsInteger(std::string_view text) {
    if (integerOf(text)) {
        return true;
    }
    if (text.front() == '-') {
        return false;
    }
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    return true;
}

// Any other number must come out finite; where the conversion says it is out of range (too
// large, or too small to keep its digits), the tree reader decides.
bool isFiniteDouble(std::string_view text) {
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(number);
}

void skipAtDepth(Value& value, std::size_t depth);

void skipContainer(Value& value, Kind kind, std::size_t depth) {
    if (depth >= kMaxDepth) {
        throw Refused{};
    }
    if (kind == Kind::object) {
        forEachField(value,
                     [&](std::string_view, Value& member) { skipAtDepth(member, depth + 1); });
    } else {
        forEachElement(value, [&](Value& element) { skipAtDepth(element, depth + 1); });
    }
}

void skipAtDepth(Value& value, std::size_t depth) {
    const Kind kind = kindOf(value);
    switch (kind) {
    case Kind::object:
    case Kind::array:
        skipContainer(value, kind, depth);
        return;
    case Kind::string: {
        const std::string_view content = stringContent(value);
        if (needsUnescaping(content)) {
            std::string scratch;
            unescapeInto(content, scratch);
        }
        return;
    }
    case Kind::number: {
        const std::string_view token = trimmedToken(value);
        const NumberShape shape = shapeOf(token);
        if (!shape.valid) {
            throw Refused{};
        }
        if (!(shape.integer && fitsInteger(token)) && !isFiniteDouble(token)) {
            throw Refused{};
        }
        consumeNumber(value, shape.integer);
        return;
    }
    case Kind::boolean: {
        const std::string_view token = trimmedToken(value);
        if (token != "true" && token != "false") {
            throw Refused{};
        }
        bool flag = false;
        check(value.get_bool().get(flag));
        return;
    }
    case Kind::null:
        if (!isNull(value)) {
            throw Refused{};
        }
        return;
    }
}

} // namespace

namespace {

struct ThreadParser {
    simdjson::ondemand::parser parser;
    bool lent = false;
};

ThreadParser& threadParser() {
    thread_local ThreadParser shared;
    return shared;
}

} // namespace

Document::Document(std::string_view bytes, std::size_t capacity) {
    ThreadParser& shared = threadParser();
    simdjson::ondemand::parser* parser = nullptr;
    if (!shared.lent && bytes.size() <= kReusedParserBytes) {
        shared.lent = true;
        borrowed_ = true;
        parser = &shared.parser;
    } else {
        parser = &ownParser_.emplace();
    }
    const auto error = parser->iterate(bytes.data(), bytes.size(), capacity).get(document_);
    if (error != simdjson::SUCCESS) {
        if (borrowed_) {
            shared.lent = false;
        }
        throw Refused{};
    }
}

Document::~Document() {
    if (borrowed_) {
        threadParser().lent = false;
    }
}

Value Document::root() {
    // A scalar document is not a value to the parser; answers read here never are scalars.
    Value value;
    check(document_.get_value().get(value));
    return value;
}

void Document::requireEnd() {
    // Past the last token the parser answers "out of bounds"; a location means more tokens.
    const char* location = nullptr;
    if (document_.current_location().get(location) != simdjson::OUT_OF_BOUNDS) {
        throw Refused{};
    }
}

Kind kindOf(Value& value) {
    const std::string_view token = value.raw_json_token();
    if (token.empty()) {
        throw Refused{};
    }
    switch (token.front()) {
    case '{':
        return Kind::object;
    case '[':
        return Kind::array;
    case '"':
        return Kind::string;
    case 't':
    case 'f':
        return Kind::boolean;
    case 'n':
        return Kind::null;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return Kind::number;
    default:
        throw Refused{};
    }
}

bool isNull(Value& value) {
    const std::string_view token = value.raw_json_token();
    if (token.empty() || token.front() != 'n') {
        return false;
    }
    if (trimmedToken(value) != "null") {
        throw Refused{};
    }
    bool null = false;
    check(value.is_null().get(null));
    if (!null) {
        throw Refused{};
    }
    return true;
}

std::string readString(Value& value) {
    const std::string_view token = value.raw_json_token();
    if (token.empty() || token.front() != '"') {
        throw Refused{};
    }
    return stringFromToken(value, token);
}

std::int64_t readInt64(Value& value) {
    if (kindOf(value) != Kind::number) {
        throw Refused{};
    }
    const std::string_view token = trimmedToken(value);
    const NumberShape shape = shapeOf(token);
    if (!shape.valid || !shape.integer) {
        throw Refused{};
    }
    const auto number = integerOf(token);
    if (!number) {
        throw Refused{};
    }
    consumeNumber(value, true);
    return *number;
}

std::optional<std::string> optionalString(Value& value) {
    const std::string_view token = value.raw_json_token();
    if (!token.empty() && token.front() == '"') {
        return stringFromToken(value, token);
    }
    if (isNull(value)) {
        return std::nullopt;
    }
    throw Refused{};
}

std::optional<std::int64_t> optionalInt64(Value& value) {
    if (isNull(value)) {
        return std::nullopt;
    }
    return readInt64(value);
}

std::optional<std::vector<std::string>> optionalStringArray(Value& value) {
    if (isNull(value)) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    forEachElement(value, [&](Value& element) { out.push_back(readString(element)); });
    return out;
}

std::optional<std::map<std::string, std::string>> optionalStringMap(Value& value) {
    if (isNull(value)) {
        return std::nullopt;
    }
    std::map<std::string, std::string> out;
    forEachField(value, [&](std::string_view key, Value& entry) {
        out.insert_or_assign(std::string(key), readString(entry));
    });
    return out;
}

void skip(Value& value) {
    skipAtDepth(value, 0);
}

Object readObject(Value& value) {
    if (kindOf(value) != Kind::object) {
        throw Refused{};
    }
    Object object;
    check(value.get_object().get(object));
    return object;
}

std::string_view keyOf(simdjson::ondemand::field& field, std::string& scratch) {
    const char* start = field.key().raw();
    // The closing quote is the first quote not escaped; the parser has found the string's end.
    const char* at = start;
    bool escaped = false;
    bool anyEscape = false;
    for (;; ++at) {
        if (escaped) {
            escaped = false;
        } else if (*at == '\\') {
            escaped = true;
            anyEscape = true;
        } else if (*at == '"') {
            break;
        }
    }
    const std::string_view content(start, static_cast<std::size_t>(at - start));
    if (!anyEscape) {
        return content;
    }
    unescapeInto(content, scratch);
    return scratch;
}

} // namespace tidewell::json::stream
