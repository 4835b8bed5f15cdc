#pragma once

#include "core/support/Error.h"

#include <string>
#include <string_view>

namespace tidewell {

// A reference the engine cannot be asked to pull as it stands.
class DockerImageReferenceError : public Error {
public:
    enum class Kind { emptyTag };

    static DockerImageReferenceError emptyTag(std::string reference) {
        return DockerImageReferenceError(Kind::emptyTag, std::move(reference));
    }

    Kind kind() const { return kind_; }
    const std::string& reference() const { return reference_; }

    std::optional<std::string> description() const override;
    std::string rendering() const override { return "emptyTag(" + reference_ + ")"; }

    bool operator==(const DockerImageReferenceError& other) const {
        return kind_ == other.kind_ && reference_ == other.reference_;
    }

private:
    DockerImageReferenceError(Kind kind, std::string reference)
        : kind_(kind), reference_(std::move(reference)) {}

    Kind kind_;
    std::string reference_;
};

// An image reference as typed, split into the repository and tag that the engine's image
// creation expects.
struct DockerImageReference {
    // The repository part, registry and path included.
    std::string name;
    // The tag, or the digest when the reference named one.
    std::string tag;

    // Splits without trimming: at the last "@" when there is one (a digest becomes the tag);
    // otherwise at the last ":" after the last "/"; otherwise the whole text with the tag
    // "latest". An empty part stays empty.
    static DockerImageReference split(std::string_view reference);

    // The split of a reference that may be pulled. An empty tag ("nginx:", "app@") is refused
    // with DockerImageReferenceError::emptyTag: sent as it is, it would make an engine pull every
    // tag of the repository.
    static DockerImageReference forPull(std::string_view reference);

    bool operator==(const DockerImageReference&) const = default;
};

} // namespace tidewell
