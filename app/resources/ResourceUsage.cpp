#include "ResourceUsage.h"

#include "core/api/ImageUsage.h"

#include <algorithm>

namespace tidewell::ResourceUsage {

std::vector<DockerContainerSummary>
containersUsingImage(const DockerImageSummary& image,
                     const std::vector<DockerContainerSummary>& containers) {
    return ImageUsage::containersUsing(image, containers);
}

std::vector<DockerContainerSummary>
containersOnNetwork(const DockerNetworkSummary& network,
                    const std::vector<DockerContainerSummary>& containers) {
    std::vector<DockerContainerSummary> result;
    for (const DockerContainerSummary& container : containers) {
        const std::vector<std::string> names = container.networkNames();
        const bool named = std::find(names.begin(), names.end(), network.name) != names.end();
        const bool listed = network.containerIDs &&
                            std::find(network.containerIDs->begin(), network.containerIDs->end(),
                                      container.id) != network.containerIDs->end();
        if (named || listed) {
            result.push_back(container);
        }
    }
    return result;
}

std::vector<std::string> networkNamesOf(const DockerContainerSummary& container,
                                        const std::vector<DockerNetworkSummary>& networks) {
    const std::vector<std::string> own = container.networkNames();
    const auto listedName = [&](const std::string& name) {
        return std::any_of(networks.begin(), networks.end(),
                           [&](const DockerNetworkSummary& n) { return n.name == name; });
    };
    std::vector<std::string> known;
    std::vector<std::string> unknown;
    for (const std::string& name : own) {
        (listedName(name) ? known : unknown).push_back(name);
    }
    std::vector<std::string> byID;
    for (const DockerNetworkSummary& network : networks) {
        const bool listed = network.containerIDs &&
                            std::find(network.containerIDs->begin(), network.containerIDs->end(),
                                      container.id) != network.containerIDs->end();
        if (listed && std::find(known.begin(), known.end(), network.name) == known.end()) {
            byID.push_back(network.name);
        }
    }
    std::vector<std::string> result = known;
    const std::vector<std::string>& rest = byID.empty() ? unknown : byID;
    result.insert(result.end(), rest.begin(), rest.end());
    return result;
}

} // namespace tidewell::ResourceUsage
