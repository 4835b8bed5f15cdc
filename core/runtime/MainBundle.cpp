#include "core/runtime/MainBundle.h"

#include <climits>
#include <filesystem>
#include <unistd.h>

namespace tidewell {

std::optional<std::string> MainBundle::executablePath() {
    char buffer[PATH_MAX];
    if (::realpath("/proc/self/exe", buffer) == nullptr) {
        return std::nullopt;
    }
    return std::string(buffer);
}

std::optional<std::string> MainBundle::bundlePath(const std::string& executable) {
    const std::filesystem::path path(executable);
    const auto folder = path.parent_path();
    const auto contents = folder.parent_path();
    if ((folder.filename() == "MacOS" || folder.filename() == "Helpers") &&
        contents.filename() == "Contents") {
        return contents.parent_path().string();
    }
    return std::nullopt;
}

std::optional<std::string> MainBundle::bundlePath() {
    if (auto executable = executablePath()) {
        return bundlePath(*executable);
    }
    return std::nullopt;
}

std::string MainBundle::bundleOrExecutableFolder() {
    const auto executable = executablePath();
    if (!executable) {
        return ".";
    }
    if (auto bundle = bundlePath(*executable)) {
        return *bundle;
    }
    return std::filesystem::path(*executable).parent_path().string();
}

} // namespace tidewell
