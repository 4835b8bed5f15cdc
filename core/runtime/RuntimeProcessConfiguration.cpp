#include "core/runtime/RuntimeProcessConfiguration.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
        return entry->pw_dir;
    }
    return "/";
}

const std::string& RuntimeProcessConfiguration::defaultSocketPath() {
    static const std::string path =
        (std::filesystem::path(homeFolder()) / ".socktainer/container.sock").string();
    return path;
}

const std::vector<std::string>& RuntimeProcessConfiguration::containerSearchPaths() {
    static const std::vector<std::string> paths{
        "/opt/homebrew/opt/container@1.2.2/bin/container",
        "/usr/local/opt/container@1.2.2/bin/container",
        "/usr/local/bin/container",
        "/opt/homebrew/bin/container",
        homeFolder() + "/.local/bin/container",
        "/usr/bin/container",
    };
    return paths;
}

std::vector<std::string> RuntimeProcessConfiguration::containerStartArguments() const {
    std::vector<std::string> arguments{"system", "start"};
    if (containerInstallRoot) {
        arguments.push_back("--install-root");
        arguments.push_back(*containerInstallRoot);
    }
    return arguments;
}

std::vector<std::string> RuntimeProcessConfiguration::socktainerArguments() const {
    return {"--no-check-compatibility", "--no-docker-context"};
}

RuntimeProcessConfiguration
RuntimeProcessConfiguration::make(const std::string& socktainerPath, const std::string& socketPath,
                                  const std::optional<std::string>& bundledInstallRoot,
                                  const std::map<std::string, std::string>& environment,
                                  const PathExistsTest& exists) {
    RuntimeProcessConfiguration configuration{"", socktainerPath, socketPath,
                                              pinnedContainerVersion, std::nullopt};
    if (auto found = environment.find("TIDEWELL_CONTAINER_PATH");
        found != environment.end() && !found->second.empty()) {
        configuration.containerPath = found->second;
        return configuration;
    }
    if (bundledInstallRoot && exists(*bundledInstallRoot + "/bin/container")) {
        configuration.containerPath = *bundledInstallRoot + "/bin/container";
        configuration.containerInstallRoot = *bundledInstallRoot;
        return configuration;
    }
    const auto& candidates = containerSearchPaths();
    configuration.containerPath = candidates.front();
    for (const auto& candidate : candidates) {
        if (exists(candidate)) {
            configuration.containerPath = candidate;
            break;
        }
    }
    return configuration;
}

std::optional<std::string>
RuntimeProcessConfiguration::bundledInstallRoot(const std::optional<std::string>& executablePath,
                                                const PathExistsTest& exists) {
    if (!executablePath) {
        return std::nullopt;
    }
    std::string resolved = *executablePath;
    if (char buffer[PATH_MAX]; ::realpath(executablePath->c_str(), buffer) != nullptr) {
        resolved = buffer;
    }
    const auto contents = std::filesystem::path(resolved).parent_path().parent_path();
    const auto root = contents / "Resources/container";
    if (exists((root / "bin/container").string())) {
        return root.string();
    }
    return std::nullopt;
}

std::map<std::string, std::string> RuntimeProcessConfiguration::socktainerEnvironment(
    const std::map<std::string, std::string>& environment) {
    auto out = environment;
    if (auto found = out.find("LOG_LEVEL"); found != out.end() && !found->second.empty()) {
        return out;
    }
    out["LOG_LEVEL"] = "notice";
    return out;
}

} // namespace tidewell
