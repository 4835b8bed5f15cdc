#include "core/runtime/DockerConfigurationError.h"

namespace tidewell {

std::optional<std::string> DockerConfigurationError::description() const {
    return "The Docker configuration file " + path_ + " cannot be read (" + reason_ +
           "), and docker would replace it with an empty one. Correct or move the file, then try "
           "again.";
}

std::string DockerConfigurationError::rendering() const {
    return "unreadableConfiguration(" + path_ + ", " + reason_ + ")";
}

} // namespace tidewell
