#pragma once

#include "core/api/DockerAPIError.h"
#include "core/support/StrictJson.h"

#include <string_view>
#include <vector>

namespace tidewell {

// How a wire record is read from JSON: by its static `fromJson`, and a list element by element
// (one bad element fails the whole list). Endpoint files add specialisations for payloads that
// are not records of their own.
template <typename T> struct DockerJsonReader {
    static T read(const json::Json& value) { return T::fromJson(value); }
};

template <typename T> struct DockerJsonReader<std::vector<T>> {
    static std::vector<T> read(const json::Json& value) {
        return json::decodeArray(
            value, [](const json::Json& element) { return DockerJsonReader<T>::read(element); });
    }
};

// Decodes a whole answer body with a fresh parser; any failure, whatever its cause, is
// DockerAPIError::invalidResponseBody.
template <typename T> T decodeDockerJson(std::string_view body) {
    try {
        return DockerJsonReader<T>::read(json::parse(body));
    } catch (const json::JsonDecodeError&) {
        throw DockerAPIError::invalidResponseBody();
    } catch (const json::Json::exception&) {
        throw DockerAPIError::invalidResponseBody();
    }
}

} // namespace tidewell
