#pragma once

#include "core/support/Error.h"

#include <string>
#include <vector>

namespace tidewell {

// The engine refused to remove an image because containers use it. The engine's own reason
// names at most one of them, by id, so the containers a listing found are named as well.
class ImageInUseError : public Error {
public:
    ImageInUseError(std::string reason, std::vector<std::string> containers)
        : reason_(std::move(reason)), containers_(std::move(containers)) {}

    const std::string& reason() const { return reason_; }
    const std::vector<std::string>& containers() const { return containers_; }

    // The reason as a sentence, then "Containers using it: " and the names joined with ", ".
    std::optional<std::string> description() const override;
    std::string rendering() const override;

    bool operator==(const ImageInUseError&) const = default;

private:
    std::string reason_;
    std::vector<std::string> containers_;
};

} // namespace tidewell
