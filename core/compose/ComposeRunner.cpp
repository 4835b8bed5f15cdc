#include "core/compose/ComposeRunner.h"

#include "core/compose/ComposeProcess.h"
#include "core/runtime/ProcessRunner.h"
#include "core/support/AtomicFile.h"
#include "core/support/JsonInteger.h"
#include "core/support/Text.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tidewell {

namespace {

// 60000 ms as "60 seconds", 1500 ms as "1.5 seconds", 1000 ms as "1 second".
std::string secondsText(std::uint64_t milliseconds) {
    std::string number = std::to_string(milliseconds / 1000);
    if (const std::uint64_t rest = milliseconds % 1000; rest != 0) {
        std::string fraction = std::to_string(rest);
        fraction.insert(0, 3 - fraction.size(), '0');
        while (fraction.back() == '0') {
            fraction.pop_back();
        }
        number += "." + fraction;
    }
    return number + (milliseconds == 1000 ? " second" : " seconds");
}

// 16777216 as "16 MiB"; a count that is no whole number of MiB in bytes.
std::string bytesText(std::uint64_t bytes) {
    constexpr std::uint64_t mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0) {
        return std::to_string(bytes / mebibyte) + " MiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

} // namespace

std::optional<std::string> ComposeRunner::RunnerError::description() const {
    if (kind_ == Kind::timedOut) {
        return "Compose did not answer within " + secondsText(limit_) + " for " + value_;
    }
    if (kind_ == Kind::outputTooLarge) {
        return "Compose printed more than " + bytesText(limit_) + " for " + value_;
    }
    if (kind_ == Kind::fileChanged) {
        return std::filesystem::path(value_).filename().string() +
               " was changed by another program while the edit was being checked, so the edit "
               "was not saved. The file keeps that change; make the edit again.";
    }
    if (kind_ == Kind::invalidStackName) {
        return "The stack name \"" + value_ +
               "\" cannot be used in a file name: it must not be empty, \".\" or \"..\", and "
               "must not contain \"/\".";
    }
    return std::nullopt;
}

std::string ComposeRunner::RunnerError::rendering() const {
    switch (kind_) {
    case Kind::invalidComposeFile:
        return "invalidComposeFile(\"" + value_ + "\")";
    case Kind::commandFailed:
        return "commandFailed(\"" + value_ + "\")";
    case Kind::dockerCLIMissing:
        return "dockerCLIMissing";
    case Kind::invalidStackName:
        return "invalidStackName(\"" + value_ + "\")";
    case Kind::fileChanged:
        return "fileChanged(\"" + value_ + "\")";
    case Kind::timedOut:
        return "timedOut(\"" + value_ + "\", " + std::to_string(limit_) + ")";
    case Kind::outputTooLarge:
        return "outputTooLarge(\"" + value_ + "\", " + std::to_string(limit_) + ")";
    }
    return "unknown";
}

std::vector<std::string> ComposeRunner::composeArguments(const ComposeStack& stack,
                                                         const std::string& verb,
                                                         const std::vector<std::string>& extra) {
    std::vector<std::string> arguments = {"--project-name", stack.name};
    for (const auto& file : stack.composeFiles()) {
        arguments.push_back("--file");
        arguments.push_back(file.string());
    }
    arguments.push_back("--project-directory");
    arguments.push_back(stack.projectDirectory().string());
    arguments.push_back(verb);
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

bool ComposeRunner::isPlainPathComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

namespace {

using Json = nlohmann::json;

// A present key of the wrong type fails the row; null reads as absent.
struct RowError {};

const Json* present(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

std::optional<std::string> text(const Json& object, const char* key) {
    const Json* value = present(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw RowError{};
    }
    return value->get<std::string>();
}

// An integer key; a number beyond 64 bits reads as absent rather than wrapping around.
std::optional<std::int64_t> integer(const Json& object, const char* key) {
    const Json* value = present(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        return json::int64IfInRange(*value);
    }
    if (value->is_number_float()) {
        // The reader keeps digits beyond 64 bits as a floating-point number.
        const double number = value->get<double>();
        if (!(number > -9223372036854775808.0 && number < 9223372036854775808.0)) {
            return std::nullopt;
        }
    }
    throw RowError{};
}

std::optional<ComposeServiceStatus> toStatus(const Json& row) {
    if (!row.is_object()) {
        return std::nullopt;
    }
    try {
        const auto name = text(row, "Name");
        const auto service = text(row, "Service");
        const auto state = text(row, "State");
        const auto health = text(row, "Health");
        std::vector<std::string> ports;
        if (const Json* publishers = present(row, "Publishers")) {
            if (!publishers->is_array()) {
                throw RowError{};
            }
            for (const Json& publisher : *publishers) {
                if (!publisher.is_object()) {
                    throw RowError{};
                }
                const auto url = text(publisher, "URL");
                const auto target = integer(publisher, "TargetPort");
                const auto published = integer(publisher, "PublishedPort");
                const auto protocol = text(publisher, "Protocol");
                if (!published || *published == 0) {
                    continue;
                }
                ports.push_back(url.value_or("0.0.0.0") + ":" + std::to_string(*published) + "->" +
                                std::to_string(target.value_or(0)) + "/" +
                                protocol.value_or("tcp"));
            }
        }
        ComposeServiceStatus status;
        status.name = service ? *service : name.value_or("");
        status.state = state.value_or("");
        if (health && !health->empty()) {
            status.health = health;
        }
        status.publishedPorts = std::move(ports);
        status.isRunning = status.state == "running";
        return status;
    } catch (const RowError&) {
        return std::nullopt;
    }
}

std::optional<Json> parseJson(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::vector<ComposeServiceStatus> ComposeRunner::parseStatus(const std::string& output) {
    if (text::trimWhitespaceAndNewlines(output).empty()) {
        return {};
    }
    if (const auto whole = parseJson(output); whole && whole->is_array()) {
        std::vector<ComposeServiceStatus> statuses;
        bool complete = true;
        for (const Json& row : *whole) {
            auto status = toStatus(row);
            if (!status) {
                complete = false;
                break;
            }
            statuses.push_back(std::move(*status));
        }
        if (complete) {
            return statuses;
        }
    }
    std::vector<ComposeServiceStatus> statuses;
    for (const std::string& line : text::split(output, "\n")) {
        if (line.empty()) {
            continue;
        }
        if (const auto row = parseJson(line); row && row->is_object()) {
            if (auto status = toStatus(*row)) {
                statuses.push_back(std::move(*status));
            }
        }
    }
    return statuses;
}

ComposeRunner::Finished ComposeRunner::run(const std::vector<std::string>& arguments, bool combined,
                                           const std::string& stackName, bool isRead) const {
    const ComposeCommand::Plan plan =
        ComposeCommand::plan(socketPath_, arguments, currentEnvironment(), executableExists_);
    if (!plan.executablePath) {
        throw RunnerError::dockerCLIMissing();
    }
    ComposeProcess::Limits limits;
    limits.outputLimit = limits_.outputLimit;
    limits.stopPastOutputLimit = isRead;
    if (isRead) {
        limits.deadline = limits_.readDeadline;
        limits.waitBeforeDeadline = limits_.waitBeforeReadDeadline;
    }
    auto finished = ComposeProcess::run(*plan.executablePath, plan.arguments, plan.environment,
                                        combined, limits);
    switch (finished.ending) {
    case ComposeProcess::Ending::pastDeadline:
        throw RunnerError::timedOut(stackName, limits_.readDeadline);
    case ComposeProcess::Ending::pastOutputLimit:
        throw RunnerError::outputTooLarge(stackName, limits_.outputLimit);
    case ComposeProcess::Ending::exited:
        break;
    }
    if (finished.outputCut) {
        // Errors come last, so the end of a long output is what is kept.
        finished.output.insert(0, "(earlier output left out)\n");
    }
    return {finished.status, std::move(finished.output), std::move(finished.errorOutput)};
}

std::string ComposeRunner::runAction(const ComposeStack& stack, const std::string& verb,
                                     const std::vector<std::string>& extra, bool isRead) const {
    Finished finished = run(composeArguments(stack, verb, extra), true, stack.name, isRead);
    if (finished.status != 0) {
        throw RunnerError::commandFailed(std::move(finished.output));
    }
    return std::move(finished.output);
}

ComposeProjectModel ComposeRunner::config(const ComposeStack& stack) const {
    Finished finished =
        run(composeArguments(stack, "config", {"--format", "json"}), false, stack.name, true);
    if (finished.status != 0) {
        throw RunnerError::invalidComposeFile(std::move(finished.errorOutput));
    }
    return ComposeProjectModel::parse(finished.output, stack.name);
}

std::vector<ComposeServiceStatus> ComposeRunner::status(const ComposeStack& stack) const {
    return parseStatus(runAction(stack, "ps", {"--format", "json", "--all"}, true));
}

std::string ComposeRunner::up(const ComposeStack& stack) const {
    return runAction(stack, "up", {"--detach", "--remove-orphans"}, false);
}

std::string ComposeRunner::down(const ComposeStack& stack, bool removeVolumes) const {
    std::vector<std::string> extra;
    if (removeVolumes) {
        extra.push_back("--volumes");
    }
    return runAction(stack, "down", extra, false);
}

std::string ComposeRunner::restart(const ComposeStack& stack) const {
    return runAction(stack, "restart", {}, false);
}

std::string ComposeRunner::logs(const ComposeStack& stack,
                                const std::optional<std::string>& service, long long tail) const {
    std::vector<std::string> extra = {"--no-color", "--tail", std::to_string(tail)};
    if (service) {
        extra.push_back(*service);
    }
    return runAction(stack, "logs", extra, false);
}

namespace {

// A validation copy of its own: two validations of one stack at once never share a file.
// Created for this user only, like any copy of a file that may hold secrets.
std::filesystem::path createValidationFile(const std::filesystem::path& folder,
                                           const std::string& stackName, std::string_view text) {
    const std::string suffix = ".yaml";
    std::string pattern =
        (folder / ("." + stackName + ".tidewell-validate-XXXXXX" + suffix)).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        throw FileError("create a temporary file in", folder.string(), errno);
    }
    const std::filesystem::path path(name.data());
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int number = errno;
            ::close(fd);
            ::unlink(path.c_str());
            throw FileError("write", path.string(), number);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        const int number = errno;
        ::unlink(path.c_str());
        throw FileError("close", path.string(), number);
    }
    return path;
}

} // namespace

void ComposeRunner::saveValidated(const std::string& text, const ComposeStack& stack,
                                  const std::optional<std::string>& basis) const {
    if (!isPlainPathComponent(stack.name)) {
        throw RunnerError::invalidStackName(stack.name);
    }
    const std::filesystem::path folder = stack.projectDirectory();
    const std::filesystem::path validation = createValidationFile(folder, stack.name, text);
    try {
        Finished finished = run({"--project-name", stack.name, "--file", validation.string(),
                                 "--project-directory", folder.string(), "config", "-q"},
                                true, stack.name, true);
        if (finished.status != 0) {
            throw RunnerError::invalidComposeFile(std::move(finished.output));
        }
        // A compose file that is a link keeps its link: the file it names takes the text.
        const std::filesystem::path target = resolvedLinkTarget(stack.fileURL);
        if (!replaceFileIfUnchanged(target, text, basis)) {
            throw RunnerError::fileChanged(stack.fileURL.string());
        }
    } catch (...) {
        ::unlink(validation.c_str());
        throw;
    }
    ::unlink(validation.c_str());
}

} // namespace tidewell
