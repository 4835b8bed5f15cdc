#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// One progress event of an image pull.
struct DockerPullEvent {
    // The layer or image the event is about.
    std::optional<std::string> id;
    std::optional<std::string> status;
    std::optional<std::string> progress;
    // The failure the engine reported in the stream: its "error" text, or, from engines that no
    // longer send "error", the "message" of its "errorDetail".
    std::optional<std::string> error;

    // One object of the progress stream, or nothing when the piece is not a JSON object of the
    // expected shape ("id", "status", "progress" and "error" optional text; other members
    // ignored). A malformed "errorDetail" is ignored rather than costing the event its "error".
    static std::optional<DockerPullEvent> fromStreamObject(std::string_view piece);

    // Every event of a whole progress stream, in stream order; pieces that do not decode are
    // skipped without a trace.
    static std::vector<DockerPullEvent> decodeStream(std::string_view body);

    // The error text of the first event that carries one (even an empty one), if any.
    static std::optional<std::string> firstError(const std::vector<DockerPullEvent>& events);

    bool operator==(const DockerPullEvent&) const = default;
};

} // namespace tidewell
