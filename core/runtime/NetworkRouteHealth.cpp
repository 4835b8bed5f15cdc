#include "core/runtime/NetworkRouteHealth.h"

#include "core/support/Text.h"

#include <set>

namespace tidewell::NetworkRouteHealth {

namespace {

// Splits at every occurrence of `separator`, dropping empty pieces.
std::vector<std::string> nonEmptyPieces(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    for (auto& piece : text::split(text, separator)) {
        if (!piece.empty()) {
            pieces.push_back(std::move(piece));
        }
    }
    return pieces;
}

// The first non-empty piece before, between or after slashes; the whole text when there is none.
std::string beforeSlash(std::string_view text) {
    auto pieces = nonEmptyPieces(text, "/");
    return pieces.empty() ? std::string(text) : std::move(pieces.front());
}

} // namespace

std::vector<UnroutableNetwork>
publishingNetworks(const std::vector<DockerContainerSummary>& containers,
                   const std::vector<DockerNetworkSummary>& networks) {
    std::set<std::string> names;
    for (const auto& container : containers) {
        if (container.isRunning() && container.publishesPorts()) {
            for (auto& name : container.networkNames()) {
                names.insert(std::move(name));
            }
        }
    }
    std::vector<UnroutableNetwork> out;
    for (const auto& network : networks) {
        if (!names.count(network.name)) {
            continue;
        }
        if (auto subnet = network.subnet()) {
            out.push_back({network.name, std::move(*subnet)});
        }
    }
    return out;
}

std::optional<std::string> routePrefix(std::string_view subnet) {
    const auto address = beforeSlash(subnet);
    if (address.empty()) {
        return std::nullopt;
    }
    auto octets = nonEmptyPieces(address, ".");
    if (octets.size() != 4) {
        return std::nullopt;
    }
    while (octets.size() > 1 && octets.back() == "0") {
        octets.pop_back();
    }
    std::string prefix = octets.front();
    for (std::size_t i = 1; i < octets.size(); ++i) {
        prefix += "." + octets[i];
    }
    return prefix;
}

bool hasRoute(std::string_view subnet, std::string_view routes) {
    const auto prefix = routePrefix(subnet);
    if (!prefix) {
        return false;
    }
    for (const auto& line : text::splitLines(routes)) {
        const auto fields = nonEmptyPieces(text::trimWhitespace(line), " ");
        if (fields.empty()) {
            continue;
        }
        if (beforeSlash(fields.front()) == *prefix) {
            return true;
        }
    }
    return false;
}

std::vector<UnroutableNetwork> unroutableNetworks(const std::vector<UnroutableNetwork>& networks,
                                                  std::string_view routes) {
    std::vector<UnroutableNetwork> out;
    for (const auto& network : networks) {
        if (!hasRoute(network.subnet, routes)) {
            out.push_back(network);
        }
    }
    return out;
}

std::vector<std::string> unreachableSubnets(const std::vector<std::string>& subnets,
                                            std::string_view routes) {
    std::vector<std::string> out;
    for (const auto& subnet : subnets) {
        if (!hasRoute(subnet, routes)) {
            out.push_back(subnet);
        }
    }
    return out;
}

} // namespace tidewell::NetworkRouteHealth
