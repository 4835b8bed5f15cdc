#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A position in one document. Every read takes the value that starts at the position (after
// whitespace) and leaves the position just past it.
class Cursor {
public:
    explicit Cursor(std::string_view bytes)
        : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    // The next byte that is not whitespace, without taking it; '\0' at the end.
    char peek() {
        skipSpace();
        return at_ < end_ ? *at_ : '\0';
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
    std::string_view rawString(bool& escaped);

private:
    void skipSpace() {
        while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) {
            ++at_;
        }
    }
    friend std::string_view numberToken(Cursor& cursor);
    friend void readLiteral(Cursor& cursor, std::string_view literal);

    const char* at_;
    const char* end_;
    std::size_t depth_ = 0;
};

// Kinds of values as their first byte tells; anything else refuses.
enum class Kind { object, array, string, number, boolean, null };
Kind kindOf(Cursor& cursor);

// Takes a null and answers true; answers false and takes nothing for any other value.
bool isNull(Cursor& cursor);

std::string readString(Cursor& cursor);
std::int64_t readInt64(Cursor& cursor);

// Nothing when null, else the value of the expected kind.
std::optional<std::string> optionalString(Cursor& cursor);
std::optional<std::int64_t> optionalInt64(Cursor& cursor);
std::optional<std::vector<std::string>> optionalStringArray(Cursor& cursor);
std::optional<std::map<std::string, std::string>> optionalStringMap(Cursor& cursor);

// Reads any value through without keeping it.
void skip(Cursor& cursor);

// The unescaped key at the position and the ":" after it; the view lives in the document or in
// `scratch`.
std::string_view readKey(Cursor& cursor, std::string& scratch);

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
        do {
            const std::string_view key = readKey(cursor, scratch);
            onField(key, cursor);
        } while (cursor.take(','));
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
