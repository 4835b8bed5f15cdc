#include "core/runtime/DockerCLIError.h"

#include "core/runtime/DockerCLI.h"

namespace tidewell {

DockerCLIError DockerCLIError::failed(std::string command, int status, std::string output) {
    return DockerCLIError(Kind::failed, std::move(command), status, std::move(output));
}

DockerCLIError DockerCLIError::invalidOutput(std::string command, std::string output) {
    return DockerCLIError(Kind::invalidOutput, std::move(command), 0, std::move(output));
}

DockerCLIError DockerCLIError::notInstalled() {
    return DockerCLIError(Kind::notInstalled, "", 0, "");
}

std::optional<std::string> DockerCLIError::description() const {
    switch (kind_) {
    case Kind::failed:
        return "docker " + command_ + " exited with status " + std::to_string(status_) + ": " +
               output_;
    case Kind::invalidOutput:
        return "docker " + command_ + " returned unexpected output: " + output_;
    case Kind::notInstalled: {
        std::string paths;
        for (const auto& path : DockerCLI::searchPaths) {
            paths += (paths.empty() ? "" : ", ") + path;
        }
        return "docker CLI not found in " + paths;
    }
    }
    return std::nullopt;
}

std::string DockerCLIError::rendering() const {
    switch (kind_) {
    case Kind::failed:
        return "failed(command: " + command_ + ", status: " + std::to_string(status_) +
               ", output: " + output_ + ")";
    case Kind::invalidOutput:
        return "invalidOutput(command: " + command_ + ", output: " + output_ + ")";
    case Kind::notInstalled:
        return "notInstalled";
    }
    return "";
}

} // namespace tidewell
