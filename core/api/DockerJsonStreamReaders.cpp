#include "core/api/DockerJsonStreamReaders.h"

#include "core/api/DockerContainerSummary.h"
#include "core/api/DockerImageSummary.h"
#include "core/api/DockerJson.h"
#include "core/api/DockerPullEvent.h"
#include "core/support/StrictJsonReader.h"

#include <algorithm>

// The hot answers read straight from the bytes, under the same rules as the records' `fromJson`.
// A key given twice counts with its last value, as in the tree; null counts as missing.
namespace tidewell {

namespace {

namespace stream = json::stream;
using stream::Cursor;

// `readElement(cursor, record)` fills a record made in place at the end of the list.
template <typename T, typename ReadElement>
std::optional<std::vector<T>> readList(std::string_view bytes, ReadElement readElement) {
    try {
        stream::Cursor cursor(bytes);
        std::vector<T> out;
        stream::forEachElement(cursor, [&](Cursor& element) {
            readElement(element, out.emplace_back());
            // The elements of one listing are much alike: room for as many as the first one's
            // size suggests spares moving the records again and again while the list grows.
            if (out.size() == 1) {
                out.reserve(bytes.size() / std::max<std::size_t>(cursor.offset(bytes), 1) + 1);
            }
        });
        cursor.requireEnd();
        // A first element much smaller than the rest left too much room.
        if (out.capacity() > 2 * out.size()) {
            out.shrink_to_fit();
        }
        return out;
    } catch (const stream::Refused&) {
        return std::nullopt;
    }
}

void readPort(Cursor& value, DockerPort& out) {
    stream::forEachField(value, [&](std::string_view key, Cursor& field) {
        if (stream::keyIs(key, "IP")) {
            stream::readOptionalString(field, out.ip);
        } else if (stream::keyIs(key, "PrivatePort")) {
            out.privatePort = stream::optionalInt64(field);
        } else if (stream::keyIs(key, "PublicPort")) {
            out.publicPort = stream::optionalInt64(field);
        } else if (stream::keyIs(key, "Type")) {
            stream::readOptionalString(field, out.type);
        } else {
            stream::skip(field);
        }
    });
}

DockerNetworkSettings readNetworkSettings(Cursor& value) {
    DockerNetworkSettings out;
    stream::forEachField(value, [&](std::string_view key, Cursor& field) {
        if (!stream::keyIs(key, "Networks")) {
            stream::skip(field);
        } else if (stream::isNull(field)) {
            out.networks.reset();
        } else {
            std::map<std::string, DockerNetworkEndpoint> networks;
            stream::forEachField(field, [&](std::string_view name, Cursor& endpoint) {
                stream::skip(endpoint);
                networks.insert_or_assign(std::string(name), DockerNetworkEndpoint{});
            });
            out.networks = std::move(networks);
        }
    });
    return out;
}

void readContainer(Cursor& value, DockerContainerSummary& out) {
    // Required: a later null takes an earlier value back.
    std::optional<std::string> id;
    stream::forEachField(value, [&](std::string_view key, Cursor& field) {
        if (stream::keyIs(key, "Id")) {
            stream::readOptionalString(field, id);
        } else if (stream::keyIs(key, "Names")) {
            out.names = stream::optionalStringArray(field);
        } else if (stream::keyIs(key, "Image")) {
            stream::readOptionalString(field, out.image);
        } else if (stream::keyIs(key, "ImageID")) {
            stream::readOptionalString(field, out.imageID);
        } else if (stream::keyIs(key, "Command")) {
            stream::readOptionalString(field, out.command);
        } else if (stream::keyIs(key, "Created")) {
            out.created = stream::optionalInt64(field);
        } else if (stream::keyIs(key, "State")) {
            stream::readOptionalString(field, out.state);
        } else if (stream::keyIs(key, "Status")) {
            stream::readOptionalString(field, out.status);
        } else if (stream::keyIs(key, "Labels")) {
            out.labels = stream::optionalStringMap(field);
        } else if (stream::keyIs(key, "Ports")) {
            if (stream::isNull(field)) {
                out.ports.reset();
            } else {
                auto& ports = out.ports.emplace();
                stream::forEachElement(field,
                                       [&](Cursor& port) { readPort(port, ports.emplace_back()); });
            }
        } else if (stream::keyIs(key, "NetworkSettings")) {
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
}

void readImage(Cursor& value, DockerImageSummary& out) {
    // Required: a later null takes an earlier value back.
    std::optional<std::string> id;
    stream::forEachField(value, [&](std::string_view key, Cursor& field) {
        if (stream::keyIs(key, "Id")) {
            stream::readOptionalString(field, id);
        } else if (stream::keyIs(key, "RepoTags")) {
            out.repositoryTags = stream::optionalStringArray(field);
        } else if (stream::keyIs(key, "Size")) {
            out.size = stream::optionalInt64(field);
        } else if (stream::keyIs(key, "Created")) {
            out.created = stream::optionalInt64(field);
        } else if (stream::keyIs(key, "Architecture")) {
            stream::readOptionalString(field, out.architecture);
        } else if (stream::keyIs(key, "Os")) {
            stream::readOptionalString(field, out.operatingSystem);
        } else {
            stream::skip(field);
        }
    });
    if (!id) {
        throw stream::Refused{};
    }
    out.id = std::move(*id);
}

} // namespace

std::optional<std::vector<DockerContainerSummary>>
DockerJsonStreamReader<std::vector<DockerContainerSummary>>::read(std::string_view bytes) {
    return readList<DockerContainerSummary>(bytes, readContainer);
}

std::optional<std::vector<DockerImageSummary>>
DockerJsonStreamReader<std::vector<DockerImageSummary>>::read(std::string_view bytes) {
    return readList<DockerImageSummary>(bytes, readImage);
}

std::optional<DockerPullEvent> streamedPullEvent(std::string_view piece) {
    try {
        stream::Cursor cursor(piece);
        DockerPullEvent event;
        std::optional<std::string> detailMessage;
        stream::forEachField(cursor, [&](std::string_view key, Cursor& field) {
            if (stream::keyIs(key, "id")) {
                stream::readOptionalString(field, event.id);
            } else if (stream::keyIs(key, "status")) {
                stream::readOptionalString(field, event.status);
            } else if (stream::keyIs(key, "progress")) {
                stream::readOptionalString(field, event.progress);
            } else if (stream::keyIs(key, "error")) {
                stream::readOptionalString(field, event.error);
            } else if (stream::keyIs(key, "errorDetail")) {
                // Anything but an object with a text "message" gives no message.
                detailMessage.reset();
                if (stream::kindOf(field) != stream::Kind::object) {
                    stream::skip(field);
                    return;
                }
                stream::forEachField(field, [&](std::string_view name, Cursor& entry) {
                    if (stream::keyIs(name, "message") &&
                        stream::kindOf(entry) == stream::Kind::string) {
                        detailMessage = stream::readString(entry);
                    } else {
                        if (stream::keyIs(name, "message")) {
                            detailMessage.reset();
                        }
                        stream::skip(entry);
                    }
                });
            } else {
                stream::skip(field);
            }
        });
        cursor.requireEnd();
        if (!event.error) {
            event.error = std::move(detailMessage);
        }
        return event;
    } catch (const stream::Refused&) {
        return std::nullopt;
    }
}

} // namespace tidewell
