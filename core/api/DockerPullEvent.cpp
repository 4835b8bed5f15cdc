#include "core/api/DockerPullEvent.h"

#include "core/api/DockerJSONStream.h"
#include "core/api/DockerJsonStreamReaders.h"
#include "core/support/StrictJson.h"

namespace tidewell {

std::optional<DockerPullEvent> DockerPullEvent::fromStreamObject(std::string_view piece) {
    if (auto event = streamedPullEvent(piece)) {
        return event;
    }
    return treePullEvent(piece);
}

std::optional<DockerPullEvent> treePullEvent(std::string_view piece) {
    try {
        const json::Json object = json::parse(piece);
        json::requireObject(object, "pull event");
        DockerPullEvent event;
        event.id = json::optionalString(object, "id");
        event.status = json::optionalString(object, "status");
        event.progress = json::optionalString(object, "progress");
        event.error = json::optionalString(object, "error");
        if (!event.error) {
            const json::Json* detail = json::field(object, "errorDetail");
            if (detail != nullptr && detail->is_object()) {
                const json::Json* message = json::field(*detail, "message");
                if (message != nullptr && message->is_string()) {
                    event.error = message->get<std::string>();
                }
            }
        }
        return event;
    } catch (const json::JsonDecodeError&) {
        return std::nullopt;
    }
}

std::vector<DockerPullEvent> DockerPullEvent::decodeStream(std::string_view body) {
    std::vector<DockerPullEvent> events;
    for (const auto& piece : DockerJSONStream::objects(body)) {
        if (auto event = fromStreamObject(piece)) {
            events.push_back(std::move(*event));
        }
    }
    return events;
}

std::optional<std::string> DockerPullEvent::firstError(const std::vector<DockerPullEvent>& events) {
    for (const auto& event : events) {
        if (event.error) {
            return event.error;
        }
    }
    return std::nullopt;
}

} // namespace tidewell
