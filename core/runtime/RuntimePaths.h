#pragma once

#include <string>

namespace tidewell {

struct RuntimePaths {
    // `name` in the folder of the executable at `executablePath` (relative paths start at
    // `workingDirectory`), with "." and ".." removed textually: symbolic links are not followed.
    static std::string sibling(const std::string& name, const std::string& executablePath,
                               const std::string& workingDirectory);
};

} // namespace tidewell
