#include "MainBundle.h"

#include <QFileInfo>

namespace tidewell {

MainBundle MainBundle::forExecutable(const QString& executablePath) {
    // Paths only: the layout is judged by names, so it also holds for a bundle being staged.
    const QString folder = QFileInfo(executablePath).absolutePath();
    const QString contents = QFileInfo(folder).path();
    const QString bundle = QFileInfo(contents).path();
    const QString folderName = QFileInfo(folder).fileName();
    if ((folderName == QLatin1String("MacOS") || folderName == QLatin1String("Helpers")) &&
        QFileInfo(contents).fileName() == QLatin1String("Contents") &&
        QFileInfo(bundle).fileName().endsWith(QLatin1String(".app"))) {
        return MainBundle{
            .bundleFolder = bundle,
            .resourceFolder = contents + QStringLiteral("/Resources"),
        };
    }
    return MainBundle{.bundleFolder = folder, .resourceFolder = folder};
}

MainBundle MainBundle::ofRunningProgram() {
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return forExecutable(executable);
}

} // namespace tidewell
