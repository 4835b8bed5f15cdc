#include "core/api/ImageInUseError.h"

namespace tidewell {

namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

} // namespace

std::optional<std::string> ImageInUseError::description() const {
    std::string text = reason_;
    if (!text.empty() && text.back() != '.') {
        text += '.';
    }
    return text + (text.empty() ? "" : " ") + "Containers using it: " + joined(containers_) + ".";
}

std::string ImageInUseError::rendering() const {
    return "imageInUse(\"" + reason_ + "\", [" + joined(containers_) + "])";
}

} // namespace tidewell
