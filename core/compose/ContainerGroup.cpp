#include "core/compose/ContainerGroup.h"

#include <map>

namespace tidewell {

std::vector<ContainerGroup>
ContainerGroup::grouped(const std::vector<DockerContainerSummary>& containers) {
    // std::string orders by unsigned bytes, which for UTF-8 is code-point order.
    std::map<std::string, std::vector<DockerContainerSummary>> byProject;
    std::vector<DockerContainerSummary> standalone;
    for (const DockerContainerSummary& container : containers) {
        const std::string* project = container.label(DockerContainerSummary::composeProjectLabel);
        if (project == nullptr || project->empty()) {
            standalone.push_back(container);
        } else {
            byProject[*project].push_back(container);
        }
    }
    std::vector<ContainerGroup> groups;
    groups.reserve(byProject.size() + 1);
    for (auto& [project, members] : byProject) {
        groups.push_back(ContainerGroup{project, std::move(members)});
    }
    if (!standalone.empty()) {
        groups.push_back(ContainerGroup{std::nullopt, std::move(standalone)});
    }
    return groups;
}

} // namespace tidewell
