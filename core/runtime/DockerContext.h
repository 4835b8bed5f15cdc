#pragma once

#include "core/runtime/DockerSocketStatus.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The rules of the product's Docker context takeover: its names, how the tool's output is read,
// which commands install and remove it, and the probe of a socket path. Pure functions apart from
// the probe; the operations that run the tool are in DockerCLI.
namespace tidewell::DockerContext {

// The product's own Docker context.
inline const std::string name = "tidewell";
// The description stored with that context.
inline const std::string description = "Tidewell";
// The Docker tool's built-in context.
inline const std::string fallbackName = "default";

// Context names in the tool's output, one per line, in order (duplicates kept). A line counts
// only when, trimmed, it starts with a Unicode letter, mark or digit and holds nothing but those
// and "_", ".", "+", "-": a line with an inner space, a leading hyphen or an extra column is
// dropped.
std::vector<std::string> parsedContextNames(std::string_view output);
// The only name in the output, or nothing when there are none or several.
std::optional<std::string> contextName(std::string_view output);
std::set<std::string> contextNames(std::string_view output);
// Whether the product's context is among the names.
bool contextExists(std::string_view output);

// The active context when the takeover is enabled and another context than the product's is
// active; the screens show it as a conflict.
std::optional<std::string> conflictingContext(const std::optional<std::string>& activeContext,
                                              bool takeoverEnabled);
// Whether the takeover should be installed: enabled and known not to be installed.
bool shouldAdopt(const std::optional<std::string>& activeContext, std::optional<bool> installed,
                 bool takeoverEnabled);

// Create (or update, when it `exists`) the product's context pointing at the socket, then use it.
std::vector<std::vector<std::string>> installCommands(const std::string& socketPath, bool exists);
// When the product's context is active: switch to the previous context if it still exists, else
// to "default" if it exists. Then remove the product's context when that is owed and it exists.
std::vector<std::vector<std::string>>
uninstallCommands(const std::optional<std::string>& activeContext,
                  const std::optional<std::string>& previousContext,
                  const std::set<std::string>& availableContexts, bool removeContextOnUninstall);

// Follows one level of symbolic link at `path` and tries to connect to where it leads. Never
// fails: anything that goes wrong reads as not reachable.
DockerSocketStatus socketStatus(const std::string& path);

} // namespace tidewell::DockerContext
