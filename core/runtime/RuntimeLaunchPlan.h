#pragma once

#include <string>
#include <vector>

namespace tidewell {

// Where the runtime helper and the bridge sit inside the application bundle.
struct RuntimeLaunchPlan {
    std::string executablePath;
    std::vector<std::string> arguments;
    std::string bridgePath;

    explicit RuntimeLaunchPlan(const std::string& appBundlePath);
    bool operator==(const RuntimeLaunchPlan&) const = default;
};

} // namespace tidewell
