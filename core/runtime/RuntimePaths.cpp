#include "core/runtime/RuntimePaths.h"

#include <filesystem>

namespace tidewell {

std::string RuntimePaths::sibling(const std::string& name, const std::string& executablePath,
                                  const std::string& workingDirectory) {
    std::filesystem::path path = executablePath;
    if (executablePath.empty() || executablePath.front() != '/') {
        path = std::filesystem::path(workingDirectory) / executablePath;
    }
    return (path.parent_path() / name).lexically_normal().string();
}

} // namespace tidewell
