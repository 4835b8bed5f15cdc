#pragma once

#include "core/api/DockerContainerSummary.h"
#include "core/api/DockerNetworkSummary.h"
#include "core/runtime/UnroutableNetwork.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Finds container networks whose subnet has no destination in the host's IPv4 routing table, as
// netstat prints it (or as RoutingTable renders Linux's table in the same form). Pure functions.
namespace tidewell::NetworkRouteHealth {

// The networks, in the order of `networks`, that a running container publishing a host port
// (other than 0) is attached to, each with its declared subnet or else its first address pool's;
// a network with neither is left out. Two networks of one name both appear.
std::vector<UnroutableNetwork>
publishingNetworks(const std::vector<DockerContainerSummary>& containers,
                   const std::vector<DockerNetworkSummary>& networks);

// The networks, in input order, that have no route in `routes`; a subnet that is not IPv4
// dotted-quad has no route prefix and so always counts as unroutable.
std::vector<UnroutableNetwork> unroutableNetworks(const std::vector<UnroutableNetwork>& networks,
                                                  std::string_view routes);

// The same filter over plain subnet texts.
std::vector<std::string> unreachableSubnets(const std::vector<std::string>& subnets,
                                            std::string_view routes);

// Whether some line of the routing table has the subnet's route prefix as its destination.
bool hasRoute(std::string_view subnet, std::string_view routes);

// The subnet as the routing table writes network destinations: the address before "/" with
// trailing zero octets left out ("192.168.64.0/24" gives "192.168.64", "10.0.0.0/8" gives "10").
// Nothing for anything that is not four dotted pieces (an IPv6 subnet, an empty text).
std::optional<std::string> routePrefix(std::string_view subnet);

} // namespace tidewell::NetworkRouteHealth
