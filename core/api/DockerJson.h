#pragma once

#include "core/api/DockerAPIError.h"
#include "core/api/DockerJsonShape.h"
#include "core/support/StrictJson.h"

#include <concepts>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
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

// Calls `onElement` with the bytes of each element of the JSON array that is the whole body, in
// order, without reading the elements themselves: whoever reads an element judges it. The array
// around them is judged as the tree reader judges it: brackets, commas and white space, a byte
// order mark at the very start, and a NUL byte after the array ending the body. Throws
// DockerAPIError::invalidResponseBody where the body is not such an array, as soon as that shows.
void forEachDockerJsonElement(std::string_view body,
                              const std::function<void(std::string_view element)>& onElement);

// Decodes a list one element at a time, each through a tree of its own, stopping at the first
// element that does not decode. A tree takes many times the bytes it is read from (a number
// in a list, 2 bytes, takes 16 and more), so a listing is never read into one tree whole: a
// 240 MB listing of numbers would take gigabytes before failing on its first element.
template <typename T> std::vector<T> decodeDockerJsonElements(std::string_view body) {
    std::vector<T> out;
    forEachDockerJsonElement(body, [&out](std::string_view element) {
        out.push_back(decodeDockerJsonTree<T>(element));
    });
    return out;
}

// Answers that are one object, read through the parts their record reads (DockerJsonShape.h):
// the record gives them as `static const DockerJsonShape& jsonShape()`.
template <typename T>
concept DockerShapeReadable = requires {
    { T::jsonShape() } -> std::same_as<const DockerJsonShape&>;
};

// Decodes an object answer from the tree of the parts its record reads: the members nobody reads
// (a 240 MB "Junk" beside the fields of an inspection) are read through without a tree, and a
// list stops being built at its first element that is not a record, so an answer never takes
// many times its size. Judged exactly as the full tree would be.
template <typename T> T decodeDockerJsonShaped(std::string_view body) {
    try {
        return DockerJsonReader<T>::read(shapedJsonTree(body, T::jsonShape()));
    } catch (const json::JsonDecodeError&) {
        throw DockerAPIError::invalidResponseBody();
    } catch (const json::Json::exception&) {
        throw DockerAPIError::invalidResponseBody();
    }
}

template <typename T> struct IsDockerJsonList : std::false_type {};
template <typename T> struct IsDockerJsonList<std::vector<T>> : std::true_type {};

// Decodes a whole answer body. The streaming reader goes first where there is one; an input it
// refuses is judged by the tree reader (a list element by element, an object with a shape through
// the parts it reads), so every way gives the same result and the same failures.
template <typename T> T decodeDockerJson(std::string_view body) {
    if constexpr (DockerStreamReadable<T>) {
        if (auto value = DockerJsonStreamReader<T>::read(body)) {
            return std::move(*value);
        }
    }
    if constexpr (IsDockerJsonList<T>::value) {
        return decodeDockerJsonElements<typename T::value_type>(body);
    } else if constexpr (DockerShapeReadable<T>) {
        return decodeDockerJsonShaped<T>(body);
    } else {
        return decodeDockerJsonTree<T>(body);
    }
}

} // namespace tidewell
