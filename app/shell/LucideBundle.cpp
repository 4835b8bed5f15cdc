#include "LucideBundle.h"

#include "ViewEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

#ifndef TIDEWELL_STAGED_RESOURCE_BUNDLE
#define TIDEWELL_STAGED_RESOURCE_BUNDLE ""
#endif

namespace tidewell {
namespace {

constexpr const char* bundleEnvironmentKey = "tidewell.lucideBundle";

std::optional<QString> existingFolder(const QString& path) {
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        return QFileInfo(path).absoluteFilePath();
    }
    return std::nullopt;
}

std::optional<QString> existingFile(const QString& path) {
    if (QFileInfo(path).isFile()) {
        return path;
    }
    return std::nullopt;
}

} // namespace

const QString LucideBundle::bundleName = QStringLiteral("Tidewell_TidewellApp.bundle");

LucideBundle::LucideBundle(AppBundle mainBundle, QString buildBundle)
    : mainBundle_(std::move(mainBundle)), buildBundle_(std::move(buildBundle)) {}

QString LucideBundle::stagedBuildBundle() {
    return QString::fromUtf8(TIDEWELL_STAGED_RESOURCE_BUNDLE);
}

std::optional<QString>
LucideBundle::stagedResourceBundle(const std::optional<QString>& mainResourceFolder) {
    if (!mainResourceFolder || mainResourceFolder->isEmpty()) {
        return std::nullopt;
    }
    return existingFolder(QDir(*mainResourceFolder).filePath(bundleName));
}

QString LucideBundle::besideMainBundle() const {
    return QDir(mainBundle_.bundleFolder).filePath(bundleName);
}

std::optional<QString> LucideBundle::moduleBundle() const {
    if (!moduleBundle_) {
        std::optional<QString> found = existingFolder(besideMainBundle());
        if (!found) {
            found = existingFolder(buildBundle_);
        }
        moduleBundle_ = found;
    }
    return *moduleBundle_;
}

QString LucideBundle::moduleBundleFailure() const {
    return QStringLiteral("could not load resource bundle: from ") + besideMainBundle() +
           QStringLiteral(" or ") + buildBundle_;
}

std::optional<QString> LucideBundle::resolvedBundle() const {
    if (auto staged = stagedResourceBundle(mainBundle_.resourceFolder)) {
        return staged;
    }
    return moduleBundle();
}

std::optional<QString> LucideBundle::iconFile(Lucide icon) const {
    const std::optional<QString> bundle = resolvedBundle();
    if (!bundle) {
        return std::nullopt;
    }
    const QString fileName = lucide::rawValue(icon) + QStringLiteral(".svg");
    const QDir folder(*bundle);
    if (auto file = existingFile(folder.filePath(QStringLiteral("Lucide/") + fileName))) {
        return file;
    }
    return existingFile(folder.filePath(fileName));
}

TemplateImage LucideBundle::templateImage(Lucide icon) const {
    if (const std::optional<QString> path = iconFile(icon)) {
        QFile file(*path);
        if (file.open(QIODevice::ReadOnly)) {
            if (auto image = TemplateImage::fromSvg(file.readAll())) {
                return *image;
            }
        }
    }
    return TemplateImage::blank();
}

std::shared_ptr<const LucideBundle> LucideBundle::of(const QWidget* widget) {
    const QVariant value = ViewEnvironment::read(widget, bundleEnvironmentKey);
    if (value.canConvert<std::shared_ptr<const LucideBundle>>()) {
        if (auto bundle = value.value<std::shared_ptr<const LucideBundle>>()) {
            return bundle;
        }
    }
    return std::make_shared<const LucideBundle>(AppBundle::ofRunningProgram());
}

void LucideBundle::write(QWidget* widget, std::shared_ptr<const LucideBundle> bundle) {
    ViewEnvironment::write(widget, bundleEnvironmentKey, QVariant::fromValue(std::move(bundle)));
}

} // namespace tidewell
