#pragma once

#include "core/api/DockerContainerSummary.h"
#include "core/compose/ComposeStack.h"
#include "core/compose/DiscoveredComposeProject.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// Finds the Compose projects among all containers (running or not) from the labels Compose
// puts on them, so that projects started elsewhere show up beside the registered stacks. Pure
// functions: nothing is read and nothing is run.
//
// Label values come from whoever created the container; a discovered stack's name is therefore
// never trusted as a file name (the Compose runner refuses a name that is not one plain path
// component before it builds a path from it).
class ComposeProjectDiscovery {
public:
    static constexpr const char* projectLabel = "com.docker.compose.project";
    static constexpr const char* serviceLabel = "com.docker.compose.service";
    static constexpr const char* workingDirLabel = "com.docker.compose.project.working_dir";
    static constexpr const char* configFilesLabel = "com.docker.compose.project.config_files";

    // One project per distinct non-empty project label, in order of first appearance.
    static std::vector<DiscoveredComposeProject>
    discover(const std::vector<DockerContainerSummary>& containers);

    // The label's comma-separated paths, each trimmed of spaces and tabs; empty ones dropped.
    static std::vector<std::string> parseConfigFiles(std::string_view value);

    // The config files made absolute (relative ones against the working folder) and lexically
    // standardized; paths that cannot be resolved are left out.
    static std::vector<std::filesystem::path>
    resolvedFiles(const DiscoveredComposeProject& project);
    // The first config file resolved; nothing when it does not resolve (a later one is not tried).
    static std::optional<std::filesystem::path>
    resolvedPrimaryFile(const DiscoveredComposeProject& project);

    // A version-4-shaped UUID from the SHA-256 of the name, a NUL and the resolved primary file:
    // the same project has the same identifier on every machine and in every run.
    static Uuid deterministicID(const DiscoveredComposeProject& project);

    // The project as a stack; nothing when none of its files resolves.
    static std::optional<ComposeStack> stack(const DiscoveredComposeProject& project);

    // The registered stacks, then a stack for each discovered project that no registered stack
    // covers (same name, and the same standardized main file when the project has one, or files
    // that the project's label, which joins them with commas, reads back as the project's).
    static std::vector<ComposeStack> merge(const std::vector<ComposeStack>& registered,
                                           const std::vector<DiscoveredComposeProject>& discovered);
};

} // namespace tidewell
