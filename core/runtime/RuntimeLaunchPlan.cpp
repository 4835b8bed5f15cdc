#include "core/runtime/RuntimeLaunchPlan.h"

#include <filesystem>

namespace tidewell {

RuntimeLaunchPlan::RuntimeLaunchPlan(const std::string& appBundlePath) {
    const auto helpers = std::filesystem::path(appBundlePath) / "Contents/Helpers";
    executablePath = (helpers / "TidewellRuntime").string();
    bridgePath = (helpers / "socktainer").string();
}

} // namespace tidewell
