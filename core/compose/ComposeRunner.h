#pragma once

#include "core/compose/ComposeCommand.h"
#include "core/compose/ComposeRunnerInterface.h"
#include "core/support/Error.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// Runs `docker compose` for one stack against the product's Docker socket, one child per call,
// and turns what the tool prints into values. The runner keeps nothing between calls; make one
// per call from the socket path. Each call blocks until its child has closed its output and
// exited.
//
// Reading a stack (its configuration, its status, and the validation of an edit) only asks
// Compose a question, so the answer has a deadline and a size limit (`Limits`): a compose file
// can keep Compose busy for many minutes (deeply nested anchors, a huge line, a pipe it waits on)
// and a tool can print without end. Past either the child is stopped with everything it started
// and timedOut or outputTooLarge thrown. The actions (up, down, restart, logs) may rightly take
// long and have no deadline; of their output only the latest `outputLimit` bytes are kept.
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
            fileChanged,
            timedOut,
            outputTooLarge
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

        // Compose did not answer a read of the stack (named) within the deadline; it was
        // stopped.
        static RunnerError timedOut(std::string stackName, std::chrono::milliseconds deadline) {
            return {Kind::timedOut, std::move(stackName),
                    static_cast<std::uint64_t>(deadline.count())};
        }
        // Compose printed more than the limit (in bytes) in answer to a read of the stack
        // (named); it was stopped and what it printed dropped.
        static RunnerError outputTooLarge(std::string stackName, std::size_t limit) {
            return {Kind::outputTooLarge, std::move(stackName), limit};
        }

        Kind kind() const { return kind_; }
        const std::string& value() const { return value_; }
        // The deadline in milliseconds or the limit in bytes; 0 for the other cases.
        std::uint64_t limit() const { return limit_; }
        // The stack-name refusal, the changed file, the deadline and the size limit describe
        // themselves; the others show their rendering.
        std::optional<std::string> description() const override;
        // The case name and its text in double quotes: commandFailed("...").
        std::string rendering() const override;
        bool operator==(const RunnerError& other) const {
            return kind_ == other.kind_ && value_ == other.value_ && limit_ == other.limit_;
        }

    private:
        RunnerError(Kind kind, std::string value, std::uint64_t limit = 0)
            : kind_(kind), value_(std::move(value)), limit_(limit) {}
        Kind kind_;
        std::string value_;
        std::uint64_t limit_;
    };

    // Generous: a large project resolves in a second or two, also on a busy machine.
    static constexpr std::chrono::milliseconds standardReadDeadline{60'000};
    // Far more than the resolved configuration of any compose file the stack page would show.
    static constexpr std::size_t standardOutputLimit = 16 * 1024 * 1024;

    struct Limits {
        // How long a read of a stack may take.
        std::chrono::milliseconds readDeadline = standardReadDeadline;
        // The most bytes kept of each output stream of any run.
        std::size_t outputLimit = standardOutputLimit;
        // Tests only: a read's deadline counts from the return of this call, made once the
        // child has started (ComposeProcess::Limits::waitBeforeDeadline).
        std::function<void()> waitBeforeReadDeadline{};
    };

    explicit ComposeRunner(std::string socketPath, ComposeCommand::ExecutableTest executableExists =
                                                       DockerCLI::isExecutableFile)
        : ComposeRunner(std::move(socketPath), std::move(executableExists), Limits{}) {}
    ComposeRunner(std::string socketPath, ComposeCommand::ExecutableTest executableExists,
                  Limits limits)
        : socketPath_(std::move(socketPath)), executableExists_(std::move(executableExists)),
          limits_(limits) {}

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
    // `stackName` names the stack in the errors of a read (`isRead`): a read has the deadline and
    // is stopped past the output limit.
    Finished run(const std::vector<std::string>& arguments, bool combined,
                 const std::string& stackName, bool isRead) const;
    std::string runAction(const ComposeStack& stack, const std::string& verb,
                          const std::vector<std::string>& extra, bool isRead) const;

    std::string socketPath_;
    ComposeCommand::ExecutableTest executableExists_;
    Limits limits_;
};

} // namespace tidewell
