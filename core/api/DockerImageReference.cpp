#include "core/api/DockerImageReference.h"

namespace tidewell {

std::optional<std::string> DockerImageReferenceError::description() const {
    const bool digest = reference_.find('@') != std::string::npos;
    return "Invalid image reference \"" + reference_ + "\": the " +
           (digest ? "digest after \"@\"" : "tag after \":\"") + " is empty.";
}

DockerImageReference DockerImageReference::split(std::string_view reference) {
    if (const auto at = reference.rfind('@'); at != std::string_view::npos) {
        return {std::string(reference.substr(0, at)), std::string(reference.substr(at + 1))};
    }
    const auto slash = reference.rfind('/');
    const auto searchFrom = slash == std::string_view::npos ? 0 : slash + 1;
    const auto colon = reference.rfind(':');
    if (colon != std::string_view::npos && colon >= searchFrom) {
        return {std::string(reference.substr(0, colon)), std::string(reference.substr(colon + 1))};
    }
    return {std::string(reference), "latest"};
}

DockerImageReference DockerImageReference::forPull(std::string_view reference) {
    DockerImageReference split = DockerImageReference::split(reference);
    if (split.tag.empty()) {
        throw DockerImageReferenceError::emptyTag(std::string(reference));
    }
    return split;
}

} // namespace tidewell
