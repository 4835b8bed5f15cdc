#pragma once

#include "core/api/DockerAPIError.h"
#include "core/support/StrictJson.h"

#include <concepts>
#include <optional>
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

// Payloads that can also be read straight from the bytes, without a tree (see
// DockerJsonStreamReaders.h): specialisations there give `read(std::string_view bytes)`,
// returning nothing when the streaming reader refuses the input.
template <typename T> struct DockerJsonStreamReader;

struct DockerContainerSummary;
struct DockerImageSummary;

template <> struct DockerJsonStreamReader<std::vector<DockerContainerSummary>> {
    static std::optional<std::vector<DockerContainerSummary>> read(std::string_view bytes);
};

template <> struct DockerJsonStreamReader<std::vector<DockerImageSummary>> {
    static std::optional<std::vector<DockerImageSummary>> read(std::string_view bytes);
};

template <typename T>
concept DockerStreamReadable = requires(std::string_view bytes) {
    { DockerJsonStreamReader<T>::read(bytes) } -> std::same_as<std::optional<T>>;
};

// Decodes a whole answer body by building a tree; any failure, whatever its cause, is
// DockerAPIError::invalidResponseBody.
template <typename T> T decodeDockerJsonTree(std::string_view body) {
    try {
        return DockerJsonReader<T>::read(json::parse(body));
    } catch (const json::JsonDecodeError&) {
        throw DockerAPIError::invalidResponseBody();
    } catch (const json::Json::exception&) {
        throw DockerAPIError::invalidResponseBody();
    }
}

// Decodes a whole answer body. The streaming reader goes first where there is one; an input it
// refuses is judged by the tree reader, so both give the same result and the same failures.
template <typename T> T decodeDockerJson(std::string_view body) {
    if constexpr (DockerStreamReadable<T>) {
        if (auto value = DockerJsonStreamReader<T>::read(body)) {
            return std::move(*value);
        }
    }
    return decodeDockerJsonTree<T>(body);
}

} // namespace tidewell
