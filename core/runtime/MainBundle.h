#pragma once

#include <optional>
#include <string>

namespace tidewell {

// The application bundle the running program belongs to. On Linux the build stages the bundle
// layout (Tidewell.app/Contents/{MacOS,Helpers,Resources}) and the programs run from it, so
// every bundle-relative rule works unchanged.
struct MainBundle {
    // The running executable with symbolic links resolved (/proc/self/exe).
    static std::optional<std::string> executablePath();
    // The bundle folder whose Contents/MacOS or Contents/Helpers holds `executable`; nothing
    // when the executable does not sit in a bundle.
    static std::optional<std::string> bundlePath(const std::string& executable);
    // The bundle of the running executable.
    static std::optional<std::string> bundlePath();
    // The bundle of the running executable; outside one (a build run in place) the executable's
    // own folder stands for it, and "." when the executable cannot be found.
    static std::string bundleOrExecutableFolder();
};

} // namespace tidewell
