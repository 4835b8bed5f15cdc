#pragma once

#include "core/api/DockerContainerSummary.h"

#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// The containers of one Compose project, or the containers of no project ("Standalone").
struct ContainerGroup {
    std::optional<std::string> project;
    std::vector<DockerContainerSummary> containers;

    // The project, or "__standalone"; the key for busy markers and collapsed groups.
    std::string id() const { return project.value_or("__standalone"); }
    // The project, or "Standalone".
    std::string title() const { return project.value_or("Standalone"); }

    // Groups by the Compose project label, in input order inside each group: projects in
    // ascending code-point order (case-sensitive), then the one group of containers without a
    // project (no label, or an empty one). No empty groups.
    static std::vector<ContainerGroup>
    grouped(const std::vector<DockerContainerSummary>& containers);

    bool operator==(const ContainerGroup&) const = default;
};

} // namespace tidewell
