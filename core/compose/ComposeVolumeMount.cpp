#include "core/compose/ComposeVolumeMount.h"

#include "core/support/Text.h"

#include <vector>

namespace tidewell {

ComposeVolumeMount::ComposeVolumeMount(std::string source, std::string target, bool isReadOnly)
    : source(std::move(source)), target(std::move(target)), isReadOnly(isReadOnly) {
    if (this->source.empty()) {
        raw = this->target;
    } else {
        raw = this->source + ":" + this->target + (isReadOnly ? ":ro" : "");
    }
}

bool ComposeVolumeMount::isBindMountSource(std::string_view source) {
    return source.starts_with("/") || source.starts_with("./") || source.starts_with("../") ||
           source.starts_with("~");
}

bool ComposeVolumeMount::isBindMount() const {
    return isBindMountSource(source);
}

std::optional<ComposeVolumeMount> ComposeVolumeMount::parse(std::string_view text) {
    const std::vector<std::string> pieces = text::split(text, ":");
    switch (pieces.size()) {
    case 1:
        if (pieces[0].empty()) {
            return std::nullopt;
        }
        return ComposeVolumeMount("", pieces[0], false);
    case 2:
        if (pieces[0].empty() || pieces[1].empty()) {
            return std::nullopt;
        }
        return ComposeVolumeMount(pieces[0], pieces[1], false);
    case 3:
        if (pieces[0].empty() || pieces[1].empty()) {
            return std::nullopt;
        }
        return ComposeVolumeMount(pieces[0], pieces[1], text::lowercased(pieces[2]) == "ro");
    default:
        return std::nullopt;
    }
}

} // namespace tidewell
