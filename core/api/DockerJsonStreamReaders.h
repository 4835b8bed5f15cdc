#pragma once

#include "core/api/DockerPullEvent.h"

#include <optional>
#include <string_view>

// The streaming readers of the hot answers (lists through DockerJsonStreamReader in
// DockerJson.h) and of pull progress, beside the tree readers they stand in for, so that tests
// can hold the two against each other.
namespace tidewell {

// One object of a pull's progress stream read without a tree; nothing when the streaming reader
// refuses it (the tree reader then decides).
std::optional<DockerPullEvent> streamedPullEvent(std::string_view piece);

// The same object read through a tree; nothing when it is not an event.
std::optional<DockerPullEvent> treePullEvent(std::string_view piece);

} // namespace tidewell
