#include "core/runtime/DockerCLI.h"

#include "core/runtime/DockerContext.h"
#include "core/runtime/RuntimeProcessConfiguration.h"
#include "core/support/AtomicFile.h"
#include "core/support/Text.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace tidewell::DockerCLI {

namespace {

const std::vector<std::string> showArguments = {"context", "show"};
const std::vector<std::string> listArguments = {"context", "ls", "--format", "{{.Name}}"};

std::string joined(const std::vector<std::string>& arguments) {
    std::string out;
    for (const auto& argument : arguments) {
        out += (out.empty() ? "" : " ") + argument;
    }
    return out;
}

std::optional<std::string> nonEmpty(const Environment& environment, const std::string& key) {
    const auto found = environment.find(key);
    if (found == environment.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> executablePath() {
    return executablePath(isExecutableFile);
}

std::optional<std::string> executablePath(const std::function<bool(const std::string&)>& exists,
                                          const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        if (exists(path)) {
            return path;
        }
    }
    return std::nullopt;
}

std::string run(const std::vector<std::string>& arguments,
                const std::optional<Environment>& environment,
                const std::vector<std::string>& paths) {
    const auto executable = executablePath(isExecutableFile, paths);
    if (!executable) {
        throw DockerCLIError::notInstalled();
    }
    const auto result = ProcessRunner::run(
        *executable, arguments, ProcessRunner::OutputMode::capture(true), environment,
        ProcessRunner::diagnosticTimeout, ProcessRunner::standardGracePeriod);
    auto output = text::trimWhitespaceAndNewlines(result.output);
    if (result.status != 0) {
        throw DockerCLIError::failed(joined(arguments), result.status, std::move(output));
    }
    return output;
}

std::string run(const std::vector<std::string>& arguments) {
    return run(arguments, std::nullopt);
}

std::string runContextCommand(const std::vector<std::string>& arguments,
                              const std::vector<std::string>& paths) {
    auto environment = currentEnvironment();
    environment.erase("DOCKER_CONTEXT");
    environment.erase("DOCKER_HOST");
    return run(arguments, environment, paths);
}

std::filesystem::path configurationFile(const Environment& environment,
                                        const std::filesystem::path& home) {
    if (const auto folder = nonEmpty(environment, "DOCKER_CONFIG")) {
        return std::filesystem::path(*folder) / "config.json";
    }
    return home / ".docker" / "config.json";
}

void requireReadableConfiguration(const std::filesystem::path& path) {
    std::optional<std::string> bytes;
    try {
        bytes = readFileIfExists(path);
    } catch (const FileError& error) {
        throw DockerConfigurationError(path.string(), error.reason());
    }
    if (!bytes || text::trimWhitespaceAndNewlines(*bytes).empty()) {
        return;
    }
    // The tool's JSON reader takes no byte order mark, where this one would skip it.
    if (bytes->starts_with("\xEF\xBB\xBF")) {
        throw DockerConfigurationError(path.string(), "it begins with a byte order mark");
    }
    const auto document = nlohmann::json::parse(*bytes, nullptr, false);
    if (document.is_discarded()) {
        throw DockerConfigurationError(path.string(), "it is not valid JSON");
    }
    if (!document.is_object() && !document.is_null()) {
        throw DockerConfigurationError(path.string(), "it does not hold a JSON object");
    }
}

namespace {

// The one context name `context show` printed; anything else is output it does not give.
std::string contextShown(const std::string& output) {
    auto name = DockerContext::contextName(output);
    if (!name) {
        throw DockerCLIError::invalidOutput("context show", output);
    }
    return std::move(*name);
}

} // namespace

std::string configuredContext(const Runner& runner) {
    return contextShown(runner(showArguments));
}

std::set<std::string> installedContexts(const Runner& runner) {
    return DockerContext::contextNames(runner(listArguments));
}

std::set<std::string> installedContexts() {
    return installedContexts([](const auto& arguments) { return runContextCommand(arguments); });
}

std::optional<std::string> activeContext(const std::vector<std::string>& paths) {
    try {
        return DockerContext::contextName(run(showArguments, std::nullopt, paths));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> contextEnvironmentOverride(const Environment& environment) {
    if (nonEmpty(environment, "DOCKER_HOST")) {
        return "DOCKER_HOST";
    }
    if (nonEmpty(environment, "DOCKER_CONTEXT")) {
        return "DOCKER_CONTEXT";
    }
    return std::nullopt;
}

std::optional<std::string>
contextEnvironmentConflict(const std::optional<std::string>& activeContext,
                           std::optional<bool> isContextInstalled, const Environment& environment) {
    if (activeContext == DockerContext::name && isContextInstalled == true) {
        return std::nullopt;
    }
    return contextEnvironmentOverride(environment);
}

namespace {

// The stored context, once the tool is known to have loaded the user's configuration file: what
// this file's own reading cannot see (a member of the wrong type), the tool says in a warning.
std::string configuredContextOfReadableConfiguration(const Runner& runner) {
    const auto file = configurationFile(currentEnvironment(), homeFolder());
    requireReadableConfiguration(file);
    const auto output = runner(showArguments);
    for (const auto& line : text::splitLines(output)) {
        if (line.starts_with("WARNING: Error") && line.find("config file") != std::string::npos) {
            throw DockerConfigurationError(file.string(), text::trimWhitespace(line));
        }
    }
    return contextShown(output);
}

} // namespace

void installContext(const std::string& socketPath, const DockerContextOwnershipStore& store,
                    const Runner& runner) {
    const auto configured = configuredContextOfReadableConfiguration(runner);
    const bool exists = installedContexts(runner).count(DockerContext::name) > 0;
    const auto stored = store.ownership();

    DockerContextOwnership record;
    record.previousContext = configured == DockerContext::name
                                 ? (stored ? stored->previousContext : std::nullopt)
                                 : std::optional<std::string>(configured);
    record.removeContextOnUninstall = !exists || (stored && stored->removeContextOnUninstall);

    const auto commands = DockerContext::installCommands(socketPath, exists);
    runner(commands[0]);
    try {
        store.remember(record);
    } catch (...) {
        if (!exists) {
            try {
                runner({"context", "rm", DockerContext::name});
            } catch (...) {
            }
        }
        throw;
    }
    runner(commands[1]);
}

void installContext(const std::string& socketPath, const DockerContextOwnershipStore& store) {
    installContext(socketPath, store,
                   [](const auto& arguments) { return runContextCommand(arguments); });
}

bool uninstallContext(const DockerContextOwnershipStore& store, const Runner& runner) {
    const auto stored = store.ownership();
    const auto configured = configuredContextOfReadableConfiguration(runner);
    const auto available = installedContexts(runner);
    const auto commands = DockerContext::uninstallCommands(
        configured, stored ? stored->previousContext : std::nullopt, available,
        stored && stored->removeContextOnUninstall);
    bool removed = false;
    for (const auto& command : commands) {
        runner(command);
        removed =
            removed || command == std::vector<std::string>{"context", "rm", DockerContext::name};
    }
    if (stored) {
        store.clear();
    }
    return removed;
}

bool uninstallContext(const DockerContextOwnershipStore& store) {
    return uninstallContext(store,
                            [](const auto& arguments) { return runContextCommand(arguments); });
}

} // namespace tidewell::DockerCLI
