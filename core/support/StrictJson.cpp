#include "core/support/StrictJson.h"

namespace tidewell::json {

namespace {

const char* typeName(const Json& value) {
    return value.type_name();
}

[[noreturn]] void mismatch(std::string_view key, const char* expected, const Json& found) {
    throw JsonDecodeError(std::string(key),
                          std::string("expected ") + expected + ", found " + typeName(found));
}

const Json& present(const Json& object, std::string_view key) {
    const Json* value = field(object, key);
    if (value == nullptr) {
        requireObject(object, key);
        throw JsonDecodeError(std::string(key), "missing or null");
    }
    return *value;
}

} // namespace

Json parse(std::string_view bytes) {
    try {
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception& error) {
        throw JsonDecodeError("document", error.what());
    }
}

const Json& requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) {
        mismatch(what, "an object", value);
    }
    return value;
}

const Json& requireArray(const Json& value, std::string_view what) {
    if (!value.is_array()) {
        mismatch(what, "an array", value);
    }
    return value;
}

const Json* field(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

std::string requiredString(const Json& object, std::string_view key) {
    const Json& value = present(object, key);
    if (!value.is_string()) {
        mismatch(key, "a string", value);
    }
    return value.get<std::string>();
}

std::optional<std::string> optionalString(const Json& object, std::string_view key) {
    requireObject(object);
    const Json* value = field(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        mismatch(key, "a string", *value);
    }
    return value->get<std::string>();
}

bool requiredBool(const Json& object, std::string_view key) {
    const Json& value = present(object, key);
    if (!value.is_boolean()) {
        mismatch(key, "a boolean", value);
    }
    return value.get<bool>();
}

std::optional<bool> optionalBool(const Json& object, std::string_view key) {
    requireObject(object);
    const Json* value = field(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        mismatch(key, "a boolean", *value);
    }
    return value->get<bool>();
}

std::int64_t requiredInt64(const Json& object, std::string_view key) {
    return integerValue<std::int64_t>(present(object, key), key);
}

std::optional<std::int64_t> optionalInt64(const Json& object, std::string_view key) {
    requireObject(object);
    const Json* value = field(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return integerValue<std::int64_t>(*value, key);
}

double requiredDouble(const Json& object, std::string_view key) {
    const Json& value = present(object, key);
    if (!value.is_number()) {
        mismatch(key, "a number", value);
    }
    return value.get<double>();
}

std::optional<double> optionalDouble(const Json& object, std::string_view key) {
    requireObject(object);
    const Json* value = field(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        mismatch(key, "a number", *value);
    }
    return value->get<double>();
}

std::optional<std::map<std::string, std::string>> optionalStringMap(const Json& object,
                                                                    std::string_view key) {
    requireObject(object);
    const Json* value = field(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_object()) {
        mismatch(key, "an object", *value);
    }
    std::map<std::string, std::string> out;
    for (const auto& [name, entry] : value->items()) {
        if (!entry.is_string()) {
            mismatch(std::string(key) + "." + name, "a string", entry);
        }
        out.emplace(name, entry.get<std::string>());
    }
    return out;
}

std::optional<std::vector<std::string>> optionalStringArray(const Json& object,
                                                            std::string_view key) {
    requireObject(object);
    const Json* value = field(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_array()) {
        mismatch(key, "an array", *value);
    }
    std::vector<std::string> out;
    out.reserve(value->size());
    for (const auto& entry : *value) {
        if (!entry.is_string()) {
            mismatch(key, "a string element", entry);
        }
        out.push_back(entry.get<std::string>());
    }
    return out;
}

} // namespace tidewell::json
