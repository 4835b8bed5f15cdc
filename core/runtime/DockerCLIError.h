#pragma once

#include "core/support/Error.h"

#include <string>

namespace tidewell {

// The Docker command-line tool's error; its description is the sentence the screens show.
class DockerCLIError : public Error {
public:
    enum class Kind { failed, invalidOutput, notInstalled };

    // The tool ran and exited with a non-zero status. `command` is the argument list joined with
    // single spaces (without the executable), `output` the trimmed combined output.
    static DockerCLIError failed(std::string command, int status, std::string output);
    // The tool succeeded but its answer could not be read; `command` names the subcommand.
    static DockerCLIError invalidOutput(std::string command, std::string output);
    // No search path holds an executable file.
    static DockerCLIError notInstalled();

    Kind kind() const { return kind_; }
    const std::string& command() const { return command_; }
    int status() const { return status_; }
    const std::string& output() const { return output_; }

    std::optional<std::string> description() const override;
    std::string rendering() const override;
    bool operator==(const DockerCLIError& other) const {
        return kind_ == other.kind_ && command_ == other.command_ && status_ == other.status_ &&
               output_ == other.output_;
    }

private:
    DockerCLIError(Kind kind, std::string command, int status, std::string output)
        : kind_(kind), command_(std::move(command)), status_(status), output_(std::move(output)) {}
    Kind kind_;
    std::string command_;
    int status_;
    std::string output_;
};

} // namespace tidewell
