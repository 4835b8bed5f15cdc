#include "AppBundle.h"

#include "core/runtime/MainBundle.h"

#include <QFileInfo>

namespace tidewell {

AppBundle AppBundle::forExecutable(const QString& executablePath) {
    // The layout rule is the core's, so the application and the helper agree on what a bundle is.
    if (const auto bundle = MainBundle::bundlePath(executablePath.toStdString())) {
        const QString folder = QString::fromStdString(*bundle);
        return AppBundle{
            .bundleFolder = folder,
            .resourceFolder = folder + QStringLiteral("/Contents/Resources"),
        };
    }
    const QString folder = QFileInfo(executablePath).absolutePath();
    return AppBundle{.bundleFolder = folder, .resourceFolder = folder};
}

AppBundle AppBundle::ofRunningProgram() {
    if (const auto executable = MainBundle::executablePath()) {
        return forExecutable(QString::fromStdString(*executable));
    }
    return forExecutable(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
}

} // namespace tidewell
