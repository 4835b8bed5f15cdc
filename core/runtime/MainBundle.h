#pragma once

#include <optional>
#include <string>

namespace tidewell {

// The application bundle the running program belongs to. On Linux the build stages the bundle
// layout (Tidewell.app/Contents/{MacOS,Helpers,Resources}) and the programs run from it, so
// every bundle-relative rule works unchanged.
struct MainBundle {
    // The running executable with symbolic links resolved (/proc/self/exe); where its file was
    // replaced or removed while it runs, the path it was started from.
    static std::optional<std::string> executablePath();
    // The executable named by `linkText`, what /proc/self/exe reads as: the path with its links
    // resolved; a path the kernel marks " (deleted)" stands for the same place without the mark.
    static std::optional<std::string> resolvedExecutable(const std::string& linkText);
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
