#pragma once

#include "core/runtime/DockerCLIError.h"
#include "core/runtime/DockerConfigurationError.h"
#include "core/runtime/DockerContextOwnershipStore.h"
#include "core/runtime/ProcessRunner.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The core's use of the Docker command-line tool for contexts: finding it, running one command at
// a time (10-second limit, output and errors through one pipe), reading its answers, and
// installing or removing the product's context. Every call that runs the tool blocks until the
// child ends; call them off the main thread. The two environment rules are pure.
//
// Calls that run the tool throw DockerCLIError, or unchanged what ProcessRunner::run throws
// (ProcessLaunchError, ProcessRunnerError); the install and uninstall operations also throw the
// ownership store's FileError.
namespace tidewell::DockerCLI {

using Environment = ProcessRunner::Environment;
// Runs the tool with an argument list and answers its trimmed output.
using Runner = std::function<std::string(const std::vector<std::string>&)>;

// Where the tool is looked for, in order; neither the search path nor any setting changes it.
inline const std::vector<std::string> searchPaths = {"/usr/local/bin/docker",
                                                     "/opt/homebrew/bin/docker", "/usr/bin/docker"};

// The first of `paths` for which `exists` holds.
std::optional<std::string> executablePath(const std::function<bool(const std::string&)>& exists,
                                          const std::vector<std::string>& paths = searchPaths);

// The first of `searchPaths` that is an executable file (a regular file this process may run):
// where the tool is, for every caller that starts it (contexts here, Compose elsewhere).
std::optional<std::string> executablePath();
// Whether `path` is a regular file this process may execute.
bool isExecutableFile(const std::string& path);

// The one place that starts the tool: the first of `paths` that is an executable file, the
// arguments, `environment` (nothing: this process's), output and errors captured together,
// 10 seconds and a 0.5-second grace. Answers the trimmed output; a non-zero exit throws
// `failed` with the arguments, the status and that output; no executable throws `notInstalled`.
std::string run(const std::vector<std::string>& arguments,
                const std::optional<Environment>& environment,
                const std::vector<std::string>& paths = searchPaths);
// With this process's full environment.
std::string run(const std::vector<std::string>& arguments);
// With this process's environment less DOCKER_CONTEXT and DOCKER_HOST, so that a user's override
// never redirects the product's reads and changes of the stored configuration.
std::string runContextCommand(const std::vector<std::string>& arguments,
                              const std::vector<std::string>& paths = searchPaths);

// The configuration file the tool reads and saves: "config.json" in DOCKER_CONFIG when that is set
// and not empty, else in the ".docker" folder of `home`.
std::filesystem::path configurationFile(const Environment& environment,
                                        const std::filesystem::path& home);
// Throws DockerConfigurationError when the file at `path` is there but the tool could not load
// it: unreadable, not JSON, no JSON object, or opening with a byte order mark. A missing or
// empty file is fine: the tool starts a new one, and nothing is lost.
void requireReadableConfiguration(const std::filesystem::path& path);

// The context stored in the Docker configuration ("context show" through `runner`); anything but
// exactly one name throws `invalidOutput` with command "context show".
std::string configuredContext(const Runner& runner);
// The names of all contexts ("context ls --format {{.Name}}" through `runner`).
std::set<std::string> installedContexts(const Runner& runner);
// The same through the context runner.
std::set<std::string> installedContexts();

// The context a Docker client started with this process's environment would use (so
// DOCKER_CONTEXT and DOCKER_HOST count); nothing on any failure or an unreadable answer.
std::optional<std::string> activeContext(const std::vector<std::string>& paths = searchPaths);

// "DOCKER_HOST" when it is set and not empty, else "DOCKER_CONTEXT" when that is, else nothing.
std::optional<std::string> contextEnvironmentOverride(const Environment& environment);
// The override that keeps the product's context from being used: nothing when the product's
// context is active and known to be installed; otherwise `contextEnvironmentOverride`.
std::optional<std::string>
contextEnvironmentConflict(const std::optional<std::string>& activeContext,
                           std::optional<bool> isContextInstalled, const Environment& environment);

// Both operations first make sure the tool can load the user's configuration file (this
// process's DOCKER_CONFIG, else ~/.docker): when it cannot, it would save an empty configuration
// over the file at the first switch, so they throw DockerConfigurationError and change nothing.
//
// Creates or updates the product's context for `socketPath`, remembers in `store` what to restore
// (the context configured before, and whether this product created its context), then selects
// it. A failed create or update remembers nothing; a failure to remember after a fresh create
// removes the context again; a failed final switch leaves context and record in place.
void installContext(const std::string& socketPath, const DockerContextOwnershipStore& store);
// Undoes `installContext`: switches back to the remembered context (or "default") when the
// product's context is configured, removes the product's context when this product created it,
// then clears the record. A failed command leaves the record for a later attempt. Answers
// whether the context was removed.
bool uninstallContext(const DockerContextOwnershipStore& store);

// The same two operations through a given context runner.
void installContext(const std::string& socketPath, const DockerContextOwnershipStore& store,
                    const Runner& runner);
bool uninstallContext(const DockerContextOwnershipStore& store, const Runner& runner);

} // namespace tidewell::DockerCLI
