#include "core/runtime/MainBundle.h"

#include <climits>
#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace tidewell {

std::optional<std::string> MainBundle::executablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return std::nullopt;
    }
    return resolvedExecutable(std::string(buffer, static_cast<std::size_t>(length)));
}

std::optional<std::string> MainBundle::resolvedExecutable(const std::string& linkText) {
    const auto resolved = [](const std::string& path) -> std::optional<std::string> {
        char buffer[PATH_MAX];
        if (::realpath(path.c_str(), buffer) == nullptr) {
            return std::nullopt;
        }
        return std::string(buffer);
    };
    if (auto path = resolved(linkText)) {
        return path;
    }
    // The program's file was replaced or removed while it runs (an upgrade in place): the link
    // then names the old file with this mark. Its place still tells the bundle, whether the new
    // file is there yet or not.
    constexpr std::string_view deleted = " (deleted)";
    if (!linkText.ends_with(deleted)) {
        return std::nullopt;
    }
    const std::filesystem::path path(linkText.substr(0, linkText.size() - deleted.size()));
    if (auto replaced = resolved(path.string())) {
        return replaced;
    }
    if (auto folder = resolved(path.parent_path().string())) {
        return (std::filesystem::path(*folder) / path.filename()).string();
    }
    return std::nullopt;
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
