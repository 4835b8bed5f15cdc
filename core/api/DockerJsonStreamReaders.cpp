#include "core/api/DockerJsonStreamReaders.h"

#include "core/api/DockerContainerSummary.h"
#include "core/api/DockerImageSummary.h"
#include "core/api/DockerJson.h"
#include "core/api/DockerPullEvent.h"
#include "core/support/StrictJsonReader.h"

// The hot answers read straight from the bytes, under the same rules as the records' `fromJson`.
// A key given twice counts with its last value, as in the tree; null counts as missing.
namespace tidewell {

namespace {

namespace stream = json::stream;
using stream::Value;

// Reads the document in place when its buffer leaves room past the end, else from a padded copy.
template <typename Read>
auto readDocument(std::string_view bytes, std::size_t capacity, Read read) {
    if (capacity >= bytes.size() + simdjson::SIMDJSON_PADDING) {
        stream::Document document(bytes, capacity);
        return read(document);
    }
    const simdjson::padded_string copy(bytes);
    stream::Document document(std::string_view(copy.data(), copy.size()),
                              copy.size() + simdjson::SIMDJSON_PADDING);
    return read(document);
}

template <typename T, typename ReadElement>
std::optional<std::vector<T>> readList(std::string_view bytes, std::size_t capacity,
                                       ReadElement readElement) {
    try {
        return readDocument(bytes, capacity, [&](stream::Document& document) {
            std::vector<T> out;
            Value root = document.root();
            stream::forEachElement(root,
                                   [&](Value& element) { out.push_back(readElement(element)); });
            document.requireEnd();
            return std::optional<std::vector<T>>(std::move(out));
        });
    } catch (const stream::Refused&) {
        return std::nullopt;
    }
}

DockerPort readPort(Value& value) {
    DockerPort out;
    stream::forEachField(value, [&](std::string_view key, Value& field) {
        if (key == "IP") {
            out.ip = stream::optionalString(field);
        } else if (key == "PrivatePort") {
            out.privatePort = stream::optionalInt64(field);
        } else if (key == "PublicPort") {
            out.publicPort = stream::optionalInt64(field);
        } else if (key == "Type") {
            out.type = stream::optionalString(field);
        } else {
            stream::skip(field);
        }
    });
    return out;
}

DockerNetworkSettings readNetworkSettings(Value& value) {
    DockerNetworkSettings out;
    stream::forEachField(value, [&](std::string_view key, Value& field) {
        if (key != "Networks") {
            stream::skip(field);
        } else if (stream::isNull(field)) {
            out.networks.reset();
        } else {
            std::map<std::string, DockerNetworkEndpoint> networks;
            stream::forEachField(field, [&](std::string_view name, Value& endpoint) {
                stream::skip(endpoint);
                networks.insert_or_assign(std::string(name), DockerNetworkEndpoint{});
            });
            out.networks = std::move(networks);
        }
    });
    return out;
}

// A required text: a later null takes an earlier value back.
void readRequired(Value& field, std::optional<std::string>& slot) {
    slot = stream::optionalString(field);
}

DockerContainerSummary readContainer(Value& value) {
    DockerContainerSummary out;
    std::optional<std::string> id;
    stream::forEachField(value, [&](std::string_view key, Value& field) {
        if (key == "Id") {
            readRequired(field, id);
        } else if (key == "Names") {
            out.names = stream::optionalStringArray(field);
        } else if (key == "Image") {
            out.image = stream::optionalString(field);
        } else if (key == "ImageID") {
            out.imageID = stream::optionalString(field);
        } else if (key == "Command") {
            out.command = stream::optionalString(field);
        } else if (key == "Created") {
            out.created = stream::optionalInt64(field);
        } else if (key == "State") {
            out.state = stream::optionalString(field);
        } else if (key == "Status") {
            out.status = stream::optionalString(field);
        } else if (key == "Labels") {
            out.labels = stream::optionalStringMap(field);
        } else if (key == "Ports") {
            if (stream::isNull(field)) {
                out.ports.reset();
            } else {
                std::vector<DockerPort> ports;
                stream::forEachElement(field,
                                       [&](Value& port) { ports.push_back(readPort(port)); });
                out.ports = std::move(ports);
            }
        } else if (key == "NetworkSettings") {
            if (stream::isNull(field)) {
                out.networkSettings.reset();
            } else {
                out.networkSettings = readNetworkSettings(field);
            }
        } else {
            stream::skip(field);
        }
    });
    if (!id) {
        throw stream::Refused{};
    }
    out.id = std::move(*id);
    return out;
}

DockerImageSummary readImage(Value& value) {
    DockerImageSummary out;
    std::optional<std::string> id;
    stream::forEachField(value, [&](std::string_view key, Value& field) {
        if (key == "Id") {
            readRequired(field, id);
        } else if (key == "RepoTags") {
            out.repositoryTags = stream::optionalStringArray(field);
        } else if (key == "Size") {
            out.size = stream::optionalInt64(field);
        } else if (key == "Created") {
            out.created = stream::optionalInt64(field);
        } else if (key == "Architecture") {
            out.architecture = stream::optionalString(field);
        } else if (key == "Os") {
            out.operatingSystem = stream::optionalString(field);
        } else {
            stream::skip(field);
        }
    });
    if (!id) {
        throw stream::Refused{};
    }
    out.id = std::move(*id);
    return out;
}

} // namespace

std::optional<std::vector<DockerContainerSummary>>
DockerJsonStreamReader<std::vector<DockerContainerSummary>>::read(std::string_view bytes,
                                                                  std::size_t capacity) {
    return readList<DockerContainerSummary>(bytes, capacity, readContainer);
}

std::optional<std::vector<DockerImageSummary>>
DockerJsonStreamReader<std::vector<DockerImageSummary>>::read(std::string_view bytes,
                                                              std::size_t capacity) {
    return readList<DockerImageSummary>(bytes, capacity, readImage);
}

std::optional<DockerPullEvent> streamedPullEvent(std::string_view piece) {
    try {
        return readDocument(piece, 0, [](stream::Document& document) {
            DockerPullEvent event;
            std::optional<std::string> detailMessage;
            Value root = document.root();
            stream::forEachField(root, [&](std::string_view key, Value& field) {
                if (key == "id") {
                    event.id = stream::optionalString(field);
                } else if (key == "status") {
                    event.status = stream::optionalString(field);
                } else if (key == "progress") {
                    event.progress = stream::optionalString(field);
                } else if (key == "error") {
                    event.error = stream::optionalString(field);
                } else if (key == "errorDetail") {
                    // Anything but an object with a text "message" gives no message.
                    detailMessage.reset();
                    if (stream::kindOf(field) != stream::Kind::object) {
                        stream::skip(field);
                        return;
                    }
                    stream::forEachField(field, [&](std::string_view name, Value& entry) {
                        if (name == "message" && stream::kindOf(entry) == stream::Kind::string) {
                            detailMessage = stream::readString(entry);
                        } else {
                            if (name == "message") {
                                detailMessage.reset();
                            }
                            stream::skip(entry);
                        }
                    });
                } else {
                    stream::skip(field);
                }
            });
            document.requireEnd();
            if (!event.error) {
                event.error = std::move(detailMessage);
            }
            return std::optional<DockerPullEvent>(std::move(event));
        });
    } catch (const stream::Refused&) {
        return std::nullopt;
    }
}

} // namespace tidewell
