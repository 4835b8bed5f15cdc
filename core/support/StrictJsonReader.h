#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <vector>

// Strict reading of JSON answers straight from the bytes, without building a tree, under the
// same rules as StrictJson. It reads in one direction only, so some inputs that the tree reader
// accepts are refused here (a key given twice whose first value has the wrong type, nesting
// deeper than a fixed limit, integers too long for 64 bits in ignored fields): every refusal
// throws Refused, and callers then let the tree reader judge the input. What this reader
// accepts, the tree reader accepts with the same result.
//
// Scalars are judged from their own bytes here rather than by the parser, and every value that
// is not used is still read through, so that a fault anywhere in the document refuses it.
namespace tidewell::json::stream {

using Value = simdjson::ondemand::value;
using Object = simdjson::ondemand::object;

struct Refused {};

// One parse of a whole document. The bytes must stay readable SIMDJSON_PADDING bytes past their
// end; `capacity` is how many bytes are readable from the start.
//
// A parser's buffers are sized to the document (several times its length), and allocating and
// first touching them cost more than reading a listing; so each thread keeps one parser for
// documents up to kReusedParserBytes and lends it to one document at a time. A document read
// while the thread's parser is lent, or a larger one, gets a parser of its own, so that one huge
// answer never leaves its buffers behind.
class Document {
public:
    static constexpr std::size_t kReusedParserBytes = 4 * 1024 * 1024;

    Document(std::string_view bytes, std::size_t capacity);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    // The top-level value; call once.
    Value root();
    // Throws Refused unless everything after the root value is whitespace; call after the root
    // value has been read through.
    void requireEnd();

private:
    std::optional<simdjson::ondemand::parser> ownParser_;
    bool borrowed_ = false;
    simdjson::ondemand::document document_;
};

// Kinds of values as their first byte tells; anything else refuses.
enum class Kind { object, array, string, number, boolean, null };
Kind kindOf(Value& value);

bool isNull(Value& value);

std::string readString(Value& value);
std::int64_t readInt64(Value& value);

// Nothing when null, else the value of the expected kind.
std::optional<std::string> optionalString(Value& value);
std::optional<std::int64_t> optionalInt64(Value& value);
std::optional<std::vector<std::string>> optionalStringArray(Value& value);
std::optional<std::map<std::string, std::string>> optionalStringMap(Value& value);

// Reads any value through without keeping it.
void skip(Value& value);

Object readObject(Value& value);

// Calls `onField(key, value)` for every member in order; `onField` must read the value through
// (or call skip).
template <typename OnField> void forEachField(Value& value, OnField onField);

// Calls `onElement(value)` for every element in order.
template <typename OnElement> void forEachElement(Value& value, OnElement onElement);

// The unescaped key of a member.
std::string_view keyOf(simdjson::ondemand::field& field, std::string& scratch);

inline void check(simdjson::error_code error) {
    if (error != simdjson::SUCCESS) {
        throw Refused{};
    }
}

template <typename OnField> void forEachField(Value& value, OnField onField) {
    Object object = readObject(value);
    std::string scratch;
    for (auto member : object) {
        simdjson::ondemand::field field;
        check(std::move(member).get(field));
        const std::string_view key = keyOf(field, scratch);
        onField(key, field.value());
    }
}

template <typename OnElement> void forEachElement(Value& value, OnElement onElement) {
    if (kindOf(value) != Kind::array) {
        throw Refused{};
    }
    simdjson::ondemand::array array;
    check(value.get_array().get(array));
    for (auto element : array) {
        Value item;
        check(std::move(element).get(item));
        onElement(item);
    }
}

} // namespace tidewell::json::stream
