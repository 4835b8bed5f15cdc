#include "core/api/DockerAnswerTooLargeError.h"

namespace tidewell {

std::optional<std::string> DockerAnswerTooLargeError::description() const {
    return "Docker's answer was larger than " + formatLimit(limitBytes_) +
           ", the most accepted for this request; it was dropped.";
}

std::string DockerAnswerTooLargeError::rendering() const {
    return "answerTooLarge(" + std::to_string(limitBytes_) + ")";
}

std::string DockerAnswerTooLargeError::formatLimit(std::size_t bytes) {
    constexpr std::size_t kibibyte = 1024;
    constexpr std::size_t mebibyte = kibibyte * 1024;
    constexpr std::size_t gibibyte = mebibyte * 1024;
    if (bytes >= gibibyte && bytes % gibibyte == 0) {
        return std::to_string(bytes / gibibyte) + " GiB";
    }
    if (bytes >= mebibyte && bytes % mebibyte == 0) {
        return std::to_string(bytes / mebibyte) + " MiB";
    }
    if (bytes >= kibibyte && bytes % kibibyte == 0) {
        return std::to_string(bytes / kibibyte) + " KiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

} // namespace tidewell
