#pragma once

#include "core/support/Error.h"

#include <string>

namespace tidewell {

// The user's Docker configuration file is there but the docker tool could not load it. The tool
// then carries on from an empty configuration and its next context switch saves that over the
// file, dropping the user's registry logins and settings, so no context command is run.
class DockerConfigurationError : public Error {
public:
    DockerConfigurationError(std::string path, std::string reason)
        : path_(std::move(path)), reason_(std::move(reason)) {}

    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

    std::optional<std::string> description() const override;
    std::string rendering() const override;

private:
    std::string path_;
    std::string reason_;
};

} // namespace tidewell
