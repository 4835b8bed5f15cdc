#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Strict reading of JSON answers straight from the bytes, in one pass and without building a
// tree, under the same rules as StrictJson. It reads in one direction only, so some inputs that
// the tree reader accepts are refused here (a key given twice whose first value has the wrong
// type, nesting deeper than a fixed limit, a byte order mark, numbers the conversion can't keep
// exactly): every refusal throws Refused, and callers then let the tree reader judge the input.
// What this reader accepts, the tree reader accepts with the same result.
//
// Every value that is not used is still read through and checked (grammar, escapes, UTF-8,
// numbers), so that a fault anywhere in the document refuses it.
namespace tidewell::json::stream {

struct Refused {};

// Deeper documents are left to the tree reader, which has no limit of its own.
inline constexpr std::size_t kMaxDepth = 256;

namespace detail {

// The first byte from `p` on that ends or interrupts the plain run of a string: a quote, a
// backslash, a control character or a byte that is not ASCII; `end` when there is none. Most of
// an answer is plain text inside strings, so the common case looks at 16 bytes at a time.
inline const char* findSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Compared as signed bytes, everything from 0x80 up is below the space as well.
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
            _mm_cmplt_epi8(bytes, space));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) {
            return p;
        }
    }
    return end;
}

// Whether `c` can belong to a number's text; the shape is judged apart.
inline bool isNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

} // namespace detail

// A position in one document. Every read takes the value that starts at the position (after
// whitespace) and leaves the position just past it. The common cases (no whitespace between
// tokens, plain ASCII strings) are inline; everything else goes through the slower paths.
class Cursor {
public:
    explicit Cursor(std::string_view bytes)
        : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    // The next byte that is not whitespace, without taking it; '\0' at the end.
    char peek() {
        const bool plainByte = at_ != end_ && static_cast<unsigned char>(*at_) > ' ';
        return plainByte ? *at_ : peekAfterSpace();
    }
    // Takes `c` as the next byte that is not whitespace, or refuses.
    void expect(char c) {
        if (peek() != c) {
            throw Refused{};
        }
        ++at_;
    }
    // Takes `c` when it is the next byte that is not whitespace.
    bool take(char c) {
        if (peek() != c) {
            return false;
        }
        ++at_;
        return true;
    }
    // Refuses unless only whitespace is left.
    void requireEnd() {
        if (peek() != '\0' || at_ != end_) {
            throw Refused{};
        }
    }

    // How many bytes have been read.
    std::size_t offset(std::string_view bytes) const {
        return static_cast<std::size_t>(at_ - bytes.data());
    }

    // Nesting of the containers being read; refuses past kMaxDepth.
    void enter() {
        if (++depth_ > kMaxDepth) {
            throw Refused{};
        }
    }
    void leave() { --depth_; }

    // The raw bytes between the quotes of the string at the position, checked for control
    // characters and UTF-8 but with escapes left as written; `escaped` tells whether there are any.
    std::string_view rawString(bool& escaped) {
        expect('"');
        const char* start = at_;
        const char* p = detail::findSpecial(start, end_);
        if (p < end_ && *p == '"') {
            escaped = false;
            at_ = p + 1;
            return {start, static_cast<std::size_t>(p - start)};
        }
        return rawStringFrom(start, p, escaped);
    }

    // Takes a string of plain ASCII without escapes that starts right at the position, the
    // usual case, and answers its bytes; takes nothing and answers false for anything else.
    bool takePlainString(std::string_view& text) {
        const char* const end = end_;
        const char* const quote = at_;
        if (quote >= end || *quote != '"') {
            return false;
        }
        const char* p = detail::findSpecial(quote + 1, end);
        if (p >= end || *p != '"') {
            return false;
        }
        text = {quote + 1, static_cast<std::size_t>(p - quote - 1)};
        at_ = p + 1;
        return true;
    }

    // Takes `,"key":` written without whitespace or escapes, the usual way from one member to
    // the next, and answers the key; takes nothing and answers false for anything else.
    bool takePlainNextKey(std::string_view& key) {
        const char* const end = end_;
        const char* const comma = at_;
        if (end - comma < 2 || comma[0] != ',' || comma[1] != '"') {
            return false;
        }
        const char* p = detail::findSpecial(comma + 2, end);
        if (end - p < 2 || p[0] != '"' || p[1] != ':') {
            return false;
        }
        key = {comma + 2, static_cast<std::size_t>(p - comma - 2)};
        at_ = p + 2;
        return true;
    }

    // Takes the literal `text` (true, false or null) at the position, or refuses.
    template <std::size_t N> void takeLiteral(const char (&text)[N]) {
        peek();
        if (static_cast<std::size_t>(end_ - at_) < N - 1 || std::memcmp(at_, text, N - 1) != 0) {
            throw Refused{};
        }
        at_ += N - 1;
    }

    // Takes a plain integer of up to 18 digits (which always fits) that starts right at the
    // position and is not followed by anything a number may go on with; takes nothing and
    // answers false for anything else.
    bool takePlainInteger(std::int64_t& value) {
        const char* const end = end_;
        const char* const start = at_;
        const char* const digits = start + (start < end && *start == '-' ? 1 : 0);
        const char* p = digits;
        std::int64_t magnitude = 0;
        while (p < end && p - digits < 18 && *p >= '0' && *p <= '9') {
            magnitude = magnitude * 10 + (*p - '0');
            ++p;
        }
        if (p == digits || (p - digits > 1 && *digits == '0')) {
            return false;
        }
        if (p < end && detail::isNumberByte(*p)) {
            return false;
        }
        value = digits != start ? -magnitude : magnitude;
        at_ = p;
        return true;
    }

private:
    char peekAfterSpace();
    // The rest of a string whose plain run from `start` stopped at `p` on something else than
    // its closing quote.
    std::string_view rawStringFrom(const char* start, const char* p, bool& escaped);

    friend std::string_view numberToken(Cursor& cursor);

    const char* at_;
    const char* end_;
    std::size_t depth_ = 0;
};

// Kinds of values as their first byte tells; anything else refuses.
enum class Kind { object, array, string, number, boolean, null };
inline Kind kindOf(Cursor& cursor) {
    switch (cursor.peek()) {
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

// Takes a null and answers true; answers false and takes nothing for any other value.
inline bool isNull(Cursor& cursor) {
    if (cursor.peek() != 'n') {
        return false;
    }
    cursor.takeLiteral("null");
    return true;
}

// The text of a string whose raw bytes (between the quotes) are `raw`, escapes resolved.
std::string unescaped(std::string_view raw);

inline std::string readString(Cursor& cursor) {
    bool escaped = false;
    const std::string_view raw = cursor.rawString(escaped);
    return escaped ? unescaped(raw) : std::string(raw);
}

std::int64_t readInt64(Cursor& cursor);

// A string, or null for nothing, read into `slot`; the usual plain string is copied straight in.
inline void readOptionalString(Cursor& cursor, std::optional<std::string>& slot) {
    std::string_view plain;
    if (cursor.takePlainString(plain)) {
        if (slot) {
            slot->assign(plain);
        } else {
            slot.emplace(plain);
        }
        return;
    }
    if (isNull(cursor)) {
        slot.reset();
        return;
    }
    slot = readString(cursor);
}
// Nothing when null, else the value of the expected kind.
inline std::optional<std::int64_t> optionalInt64(Cursor& cursor) {
    std::int64_t value = 0;
    if (cursor.takePlainInteger(value)) {
        return value;
    }
    if (isNull(cursor)) {
        return std::nullopt;
    }
    return readInt64(cursor);
}
std::optional<std::vector<std::string>> optionalStringArray(Cursor& cursor);
std::optional<std::map<std::string, std::string>> optionalStringMap(Cursor& cursor);

// Reads any value through without keeping it.
void skip(Cursor& cursor);

// The unescaped key at the position and the ":" after it; the view lives in the document or in
// `scratch`.
std::string_view unescapedKey(std::string_view raw, std::string& scratch);
inline std::string_view readKey(Cursor& cursor, std::string& scratch) {
    bool escaped = false;
    const std::string_view raw = cursor.rawString(escaped);
    cursor.expect(':');
    return escaped ? unescapedKey(raw, scratch) : raw;
}

// Whether `key` is `name`; the comparison of a known length compiles to a few loads.
template <std::size_t N> bool keyIs(std::string_view key, const char (&name)[N]) {
    return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

// Calls `onField(key, cursor)` for every member in order; `onField` must read the value through
// (or call skip).
template <typename OnField> void forEachField(Cursor& cursor, OnField onField) {
    cursor.expect('{');
    cursor.enter();
    if (!cursor.take('}')) {
        std::string scratch;
        std::string_view key = readKey(cursor, scratch);
        for (;;) {
            onField(key, cursor);
            if (cursor.takePlainNextKey(key)) {
                continue;
            }
            if (!cursor.take(',')) {
                break;
            }
            key = readKey(cursor, scratch);
        }
        cursor.expect('}');
    }
    cursor.leave();
}

// Calls `onElement(cursor)` for every element in order.
template <typename OnElement> void forEachElement(Cursor& cursor, OnElement onElement) {
    cursor.expect('[');
    cursor.enter();
    if (!cursor.take(']')) {
        do {
            onElement(cursor);
        } while (cursor.take(','));
        cursor.expect(']');
    }
    cursor.leave();
}

} // namespace tidewell::json::stream
