#pragma once

#include "core/api/DockerContainerSummary.h"
#include "core/api/DockerImageSummary.h"
#include "core/api/DockerNetworkSummary.h"

#include <string>
#include <vector>

namespace tidewell {

// Which containers use an image, and which are attached to a network; pure single passes that
// keep the containers' order.
namespace ResourceUsage {

// The core's rule (ImageUsage::containersUsing), so that the screen names the same containers
// as a refused removal does.
std::vector<DockerContainerSummary>
containersUsingImage(const DockerImageSummary& image,
                     const std::vector<DockerContainerSummary>& containers);

// A container is on a network when one of its network names is the network's name exactly,
// or when the network lists the container's id among its attached containers: an engine may
// list its default network under another name than the one its containers know it by.
std::vector<DockerContainerSummary>
containersOnNetwork(const DockerNetworkSummary& network,
                    const std::vector<DockerContainerSummary>& containers);

// The names of a container's networks as the network list calls them: a name the list does not
// know is replaced by the networks that list the container's id under another name (the
// engine's default network), and kept when none does or the list is not read yet.
std::vector<std::string> networkNamesOf(const DockerContainerSummary& container,
                                        const std::vector<DockerNetworkSummary>& networks);

} // namespace ResourceUsage

} // namespace tidewell
