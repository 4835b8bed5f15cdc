#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// A test on a path; the default one answers whether the path names an executable file.
using PathExistsTest = std::function<bool(const std::string&)>;

bool isExecutableFile(const std::string& path);

// The user's home folder: $HOME when set and not empty, else the password database's entry.
std::string homeFolder();

// Where the runtime's programs and socket are, and how the `container` tool is started.
struct RuntimeProcessConfiguration {
    std::string containerPath;
    std::string socktainerPath;
    std::string socketPath;
    std::string expectedContainerVersion;
    // Present only when the tool comes from the application's own copy.
    std::optional<std::string> containerInstallRoot;

    bool operator==(const RuntimeProcessConfiguration&) const = default;

    static constexpr const char* pinnedContainerVersion = "1.2.2";

    // ~/.socktainer/container.sock, read once.
    static const std::string& defaultSocketPath();
    // The places the `container` tool is looked for, in order, read once.
    static const std::vector<std::string>& containerSearchPaths();

    // "system", "start", and "--install-root" with the root when there is one (even empty).
    std::vector<std::string> containerStartArguments() const;
    std::vector<std::string> socktainerArguments() const;

    // TIDEWELL_CONTAINER_PATH (non-empty) wins; then the bundle's own copy of the tool; then
    // the first search path that exists, or the first search path when none does.
    static RuntimeProcessConfiguration make(const std::string& socktainerPath,
                                            const std::string& socketPath,
                                            const std::optional<std::string>& bundledInstallRoot,
                                            const std::map<std::string, std::string>& environment,
                                            const PathExistsTest& exists = isExecutableFile);

    // The bundle's Contents/Resources/container, when it holds bin/container. The executable
    // sits in Contents/Helpers or Contents/MacOS.
    static std::optional<std::string>
    bundledInstallRoot(const std::optional<std::string>& executablePath,
                       const PathExistsTest& exists = isExecutableFile);

    // The environment with LOG_LEVEL set to "notice" unless it holds a non-empty value.
    static std::map<std::string, std::string>
    socktainerEnvironment(const std::map<std::string, std::string>& environment);
};

} // namespace tidewell
