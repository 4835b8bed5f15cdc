#pragma once

#include "core/support/Error.h"

#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Strict reading of JSON answers: a required field that is missing, null or of the wrong JSON
// type fails the whole answer; an optional field may be missing or null but never of the wrong
// type; an integer field never accepts a number written with a fraction or exponent, nor one out
// of its range; one bad element fails the whole list. Unknown keys are ignored.
namespace tidewell::json {

using Json = nlohmann::json;

class JsonDecodeError : public Error {
public:
    JsonDecodeError(std::string path, std::string reason)
        : path_(std::move(path)), reason_(std::move(reason)) {}
    std::string rendering() const override { return "dataCorrupted(" + path_ + ": " + reason_ + ")"; }
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

// Parses a whole document; syntax errors and ill-formed UTF-8 fail.
Json parse(std::string_view bytes);

// Throws unless the value is an object; `what` names it in the error.
const Json& requireObject(const Json& value, std::string_view what = "value");
const Json& requireArray(const Json& value, std::string_view what = "value");

std::string requiredString(const Json& object, std::string_view key);
std::optional<std::string> optionalString(const Json& object, std::string_view key);

bool requiredBool(const Json& object, std::string_view key);
std::optional<bool> optionalBool(const Json& object, std::string_view key);

std::int64_t requiredInt64(const Json& object, std::string_view key);
std::optional<std::int64_t> optionalInt64(const Json& object, std::string_view key);

// Any JSON number, integer or not.
double requiredDouble(const Json& object, std::string_view key);
std::optional<double> optionalDouble(const Json& object, std::string_view key);

// An integer value (not a field) within the range of T.
template <typename T> T integerValue(const Json& value, std::string_view what) {
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            throw JsonDecodeError(std::string(what), "number out of range");
        }
        return static_cast<T>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if constexpr (std::numeric_limits<T>::is_signed) {
            if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
                throw JsonDecodeError(std::string(what), "number out of range");
            }
        } else if (v < 0) {
            throw JsonDecodeError(std::string(what), "number out of range");
        }
        return static_cast<T>(v);
    }
    throw JsonDecodeError(std::string(what), "expected an integer");
}

// A missing or null field gives nothing; otherwise the field must be an object of strings.
std::optional<std::map<std::string, std::string>> optionalStringMap(const Json& object,
                                                                    std::string_view key);
// A missing or null field gives nothing; otherwise an array of strings.
std::optional<std::vector<std::string>> optionalStringArray(const Json& object,
                                                            std::string_view key);

// The field's value when present and not null, else nullptr. Never throws.
const Json* field(const Json& object, std::string_view key);

// Decodes every element of an array with `decode`; the first failure fails the list.
template <typename Decode>
auto decodeArray(const Json& array, Decode decode, std::string_view what = "list")
    -> std::vector<decltype(decode(array))> {
    requireArray(array, what);
    std::vector<decltype(decode(array))> out;
    out.reserve(array.size());
    for (const auto& element : array) {
        out.push_back(decode(element));
    }
    return out;
}

} // namespace tidewell::json
