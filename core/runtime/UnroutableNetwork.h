#pragma once

#include <string>

namespace tidewell {

// A container network that publishes ports but whose subnet has no route on the host, so its
// published ports accept connections and then hang.
struct UnroutableNetwork {
    std::string networkName;
    // As the network declares it, for example "192.168.64.0/24".
    std::string subnet;

    // "bridge (192.168.64.0/24)".
    std::string label() const { return networkName + " (" + subnet + ")"; }

    bool operator==(const UnroutableNetwork&) const = default;
};

} // namespace tidewell
