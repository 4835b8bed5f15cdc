#pragma once

#include <QString>
#include <optional>

namespace tidewell {

// Where the application's bundle is: the "Tidewell.app" folder whose Contents/MacOS or
// Contents/Helpers holds the running program. A program run from elsewhere (a test, a build
// folder) stands for its own bundle with its folder, as an unbundled program does on macOS.
struct AppBundle {
    // The bundle itself (the ".app" folder, or the program's own folder).
    QString bundleFolder;
    // The bundle's resource folder (Contents/Resources, or the program's own folder).
    std::optional<QString> resourceFolder;

    // The bundle of the program at `executablePath` (already resolved to its real path).
    static AppBundle forExecutable(const QString& executablePath);

    // The bundle of the running program, from the real path of /proc/self/exe.
    static AppBundle ofRunningProgram();
};

} // namespace tidewell
