#include "core/support/StrictJsonReader.h"

#include <bitset>
#include <charconv>
#include <cmath>
#include <limits>

namespace tidewell::json::stream {

namespace {

// Past one well-formed UTF-8 sequence starting at `p` (a byte from 0x80 up): no overlong forms,
// no surrogates, nothing above U+10FFFF, as the tree reader requires.
const char* pastUtf8Sequence(const char* p, const char* end) {
    const auto byte = [p](std::ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
    const unsigned char lead = byte(0);
    std::ptrdiff_t following = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
    } else if (lead == 0xE0) {
        following = 2;
        low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        following = 2;
    } else if (lead == 0xED) {
        following = 2;
        high = 0x9F;
    } else if (lead == 0xF0) {
        following = 3;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        following = 3;
    } else if (lead == 0xF4) {
        following = 3;
        high = 0x8F;
    } else {
        throw Refused{};
    }
    if (end - p <= following || byte(1) < low || byte(1) > high) {
        throw Refused{};
    }
    for (std::ptrdiff_t i = 2; i <= following; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            throw Refused{};
        }
    }
    return p + following + 1;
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

} // namespace

char Cursor::peekAfterSpace() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) {
        ++at_;
    }
    return at_ < end_ ? *at_ : '\0';
}

std::string_view Cursor::rawStringFrom(const char* start, const char* p, bool& escaped) {
    escaped = false;
    for (;;) {
        if (p == end_) {
            throw Refused{};
        }
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            break;
        }
        if (c == '\\') {
            // The escape itself is checked when the text is unescaped; here it only must not
            // end the string.
            escaped = true;
            p += 2;
            if (p > end_) {
                throw Refused{};
            }
        } else if (c < 0x20) {
            throw Refused{};
        } else {
            p = pastUtf8Sequence(p, end_);
        }
        p = detail::findSpecial(p, end_);
    }
    at_ = p + 1;
    return {start, static_cast<std::size_t>(p - start)};
}

// The longest run of bytes that can belong to a number; its shape is judged by the caller.
std::string_view numberToken(Cursor& cursor) {
    cursor.peek();
    const char* start = cursor.at_;
    while (cursor.at_ < cursor.end_ && detail::isNumberByte(*cursor.at_)) {
        ++cursor.at_;
    }
    return {start, static_cast<std::size_t>(cursor.at_ - start)};
}

std::string unescaped(std::string_view raw) {
    std::string out;
    unescapeInto(raw, out);
    return out;
}

std::string_view unescapedKey(std::string_view raw, std::string& scratch) {
    unescapeInto(raw, scratch);
    return scratch;
}

std::int64_t readInt64(Cursor& cursor) {
    if (kindOf(cursor) != Kind::number) {
        throw Refused{};
    }
    std::int64_t value = 0;
    if (cursor.takePlainInteger(value)) {
        return value;
    }
    const std::string_view token = numberToken(cursor);
    const NumberShape shape = shapeOf(token);
    if (!shape.valid || !shape.integer) {
        throw Refused{};
    }
    const auto number = integerOf(token);
    if (!number) {
        throw Refused{};
    }
    return *number;
}

std::optional<std::vector<std::string>> optionalStringArray(Cursor& cursor) {
    if (isNull(cursor)) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    forEachElement(cursor, [&](Cursor& element) { out.push_back(readString(element)); });
    return out;
}

std::optional<std::map<std::string, std::string>> optionalStringMap(Cursor& cursor) {
    if (isNull(cursor)) {
        return std::nullopt;
    }
    std::map<std::string, std::string> out;
    forEachField(cursor, [&](std::string_view key, Cursor& entry) {
        // The engine writes keys sorted, so each one usually is new and belongs at the end: the
        // entry is made in place there (the hint is checked, so any other order still lands
        // right). A key given again keeps its place and takes the later value.
        std::string_view plain;
        if (entry.takePlainString(plain)) {
            const std::size_t before = out.size();
            const auto at =
                out.emplace_hint(out.end(), std::piecewise_construct, std::forward_as_tuple(key),
                                 std::forward_as_tuple(plain));
            if (out.size() == before) {
                at->second.assign(plain);
            }
            return;
        }
        out.insert_or_assign(std::string(key), readString(entry));
    });
    return out;
}

// Nested values are walked with a stack of what each open container is rather than by
// recursion: skipping is most of the work for the parts of an answer that nobody reads.
void skip(Cursor& cursor) {
    std::bitset<kMaxDepth + 1> isArray;
    std::size_t open = 0;
    std::string scratch;
    for (;;) {
        // One value; a container that opens here goes on reading its first member.
        switch (kindOf(cursor)) {
        case Kind::object:
            cursor.expect('{');
            cursor.enter();
            if (!cursor.take('}')) {
                isArray[open++] = false;
                readKey(cursor, scratch);
                continue;
            }
            cursor.leave();
            break;
        case Kind::array:
            cursor.expect('[');
            cursor.enter();
            if (!cursor.take(']')) {
                isArray[open++] = true;
                continue;
            }
            cursor.leave();
            break;
        case Kind::string: {
            bool escaped = false;
            const std::string_view raw = cursor.rawString(escaped);
            if (escaped) {
                unescapeInto(raw, scratch);
            }
            break;
        }
        case Kind::number: {
            std::int64_t integer = 0;
            if (cursor.takePlainInteger(integer)) {
                break;
            }
            const std::string_view token = numberToken(cursor);
            const NumberShape shape = shapeOf(token);
            if (!shape.valid) {
                throw Refused{};
            }
            if (!(shape.integer && fitsInteger(token)) && !isFiniteDouble(token)) {
                throw Refused{};
            }
            break;
        }
        case Kind::boolean:
            if (cursor.peek() == 't') {
                cursor.takeLiteral("true");
            } else {
                cursor.takeLiteral("false");
            }
            break;
        case Kind::null:
            cursor.takeLiteral("null");
            break;
        }
        // After a value: the next member of the innermost open container, or its end.
        for (;;) {
            if (open == 0) {
                return;
            }
            std::string_view key;
            if (!isArray[open - 1] && cursor.takePlainNextKey(key)) {
                break;
            }
            if (cursor.take(',')) {
                if (!isArray[open - 1]) {
                    readKey(cursor, scratch);
                }
                break;
            }
            cursor.expect(isArray[open - 1] ? ']' : '}');
            cursor.leave();
            --open;
        }
    }
}

} // namespace tidewell::json::stream
