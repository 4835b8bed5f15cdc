#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// A Compose project found among the containers through the labels Compose puts on them.
struct DiscoveredComposeProject {
    std::string name;                     // the project label, never empty
    std::vector<std::string> configFiles; // as the label lists them; may be relative
    std::optional<std::filesystem::path> workingDirectory; // the working-folder label
    std::vector<std::string> services;                     // distinct, in order of first appearance
    bool hasRunningContainer = false;

    std::optional<std::string> primaryFile() const {
        if (configFiles.empty()) {
            return std::nullopt;
        }
        return configFiles.front();
    }

    bool operator==(const DiscoveredComposeProject&) const = default;
};

} // namespace tidewell
