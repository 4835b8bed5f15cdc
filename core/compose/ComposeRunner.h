#pragma once

#include "core/compose/ComposeCommand.h"
#include "core/compose/ComposeRunnerInterface.h"
#include "core/support/Error.h"

#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// Runs `docker compose` for one stack against the product's Docker socket, one child per call,
// and turns what the tool prints into values. The runner keeps nothing between calls; make one
// per call from the socket path. Each call blocks until its child has closed its output and
// exited; nothing stops a child early.
//
// Every command is: compose --project-name NAME (--file PATH)... --project-directory FOLDER
// VERB EXTRA..., run with this process's environment and DOCKER_HOST=unix://SOCKET.
//
// Errors: RunnerError; ProcessLaunchError when the child cannot be started;
// ComposeProcess::WaitError when how it ended cannot be learned; the resolved configuration's
// DecodeError from `config`; FileError from `saveValidated`.
class ComposeRunner : public ComposeRunnerInterface {
public:
    class RunnerError : public Error {
    public:
        enum class Kind {
            invalidComposeFile,
            commandFailed,
            dockerCLIMissing,
            invalidStackName,
            fileChanged
        };
        // Compose rejected the configuration: its standard error for a configuration read,
        // its combined output for a validation.
        static RunnerError invalidComposeFile(std::string output) {
            return {Kind::invalidComposeFile, std::move(output)};
        }
        // Any other command ended with a non-zero status; its combined output.
        static RunnerError commandFailed(std::string output) {
            return {Kind::commandFailed, std::move(output)};
        }
        // No executable `docker` on the search list.
        static RunnerError dockerCLIMissing() { return {Kind::dockerCLIMissing, ""}; }
        // The stack's name is not one plain path component, so no file name is made from it
        // (a discovered stack takes its name from a container label anyone can set).
        static RunnerError invalidStackName(std::string name) {
            return {Kind::invalidStackName, std::move(name)};
        }

        // The compose file (the path given) changed while the edit was being validated; the
        // other program's change stays and the edit was not saved.
        static RunnerError fileChanged(std::string path) {
            return {Kind::fileChanged, std::move(path)};
        }

        Kind kind() const { return kind_; }
        const std::string& value() const { return value_; }
        // Only the stack-name refusal and the changed file describe themselves; the others show
        // their rendering.
        std::optional<std::string> description() const override;
        // The case name and its text in double quotes: commandFailed("...").
        std::string rendering() const override;
        bool operator==(const RunnerError& other) const {
            return kind_ == other.kind_ && value_ == other.value_;
        }

    private:
        RunnerError(Kind kind, std::string value) : kind_(kind), value_(std::move(value)) {}
        Kind kind_;
        std::string value_;
    };

    explicit ComposeRunner(std::string socketPath, ComposeCommand::ExecutableTest executableExists =
                                                       DockerCLI::isExecutableFile)
        : socketPath_(std::move(socketPath)), executableExists_(std::move(executableExists)) {}

    const std::string& socketPath() const { return socketPath_; }

    ComposeProjectModel config(const ComposeStack& stack) const override;
    std::vector<ComposeServiceStatus> status(const ComposeStack& stack) const override;
    std::string up(const ComposeStack& stack) const override;
    std::string down(const ComposeStack& stack, bool removeVolumes) const override;
    std::string restart(const ComposeStack& stack) const override;
    std::string logs(const ComposeStack& stack, const std::optional<std::string>& service,
                     long long tail) const override;

    // Writes `text` to a new ".NAME.tidewell-validate-XXXXXX.yaml" beside the main compose file
    // (a name of its own for every call, readable by this user only), has Compose validate it
    // alone ("config -q", relative paths resolving against the compose file's folder), and only
    // when Compose accepts it puts the text in place of the compose file: a link is followed and
    // the file it names replaced, beside it, keeping its owner and permissions (created when
    // missing). Just before that the file is compared with `basis`, the text the edit was made
    // from (absent: no file): when another program changed it meanwhile, it is left as that
    // program saved it and fileChanged is thrown. The validation file never remains. A rejected
    // text throws invalidComposeFile and leaves the compose file untouched; a stack name that is
    // not one plain path component throws invalidStackName before anything is written.
    void saveValidated(const std::string& text, const ComposeStack& stack,
                       const std::optional<std::string>& basis) const override;

    // The arguments for a stack: project name, files, project folder, verb, extra arguments.
    static std::vector<std::string> composeArguments(const ComposeStack& stack,
                                                     const std::string& verb,
                                                     const std::vector<std::string>& extra = {});
    // The services in `ps --format json` output (both streams): one JSON array, or one JSON
    // object per line with anything else skipped. Never fails; unreadable rows are dropped.
    static std::vector<ComposeServiceStatus> parseStatus(const std::string& output);
    // True when `name` can be one file-name component: not empty, not "." or "..", no "/" or NUL.
    static bool isPlainPathComponent(const std::string& name);

private:
    struct Finished {
        int status;
        std::string output;
        std::string errorOutput;
    };
    Finished run(const std::vector<std::string>& arguments, bool combined) const;
    std::string runAction(const ComposeStack& stack, const std::string& verb,
                          const std::vector<std::string>& extra) const;

    std::string socketPath_;
    ComposeCommand::ExecutableTest executableExists_;
};

} // namespace tidewell
