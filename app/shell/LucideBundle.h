#pragma once

#include "Lucide.h"
#include "AppBundle.h"
#include "TemplateImage.h"

#include <QMetaType>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace tidewell {

// Finds the icon files in the resource bundle "Tidewell_TidewellApp.bundle": first inside the
// main bundle's resource folder, else through the module accessor (beside the main bundle, then
// where the build staged it). Nothing is cached but the accessor's answer: every icon request
// looks for its file and reads it anew.
class LucideBundle {
public:
    static const QString bundleName;

    // `buildBundle` is the accessor's second location, fixed when the program is built.
    explicit LucideBundle(AppBundle mainBundle, QString buildBundle = stagedBuildBundle());

    // The bundle staged by the build of this program (inside the build tree's Tidewell.app).
    static QString stagedBuildBundle();

    // The resource bundle inside `mainResourceFolder`; none when no folder is given or no
    // bundle folder exists there.
    static std::optional<QString>
    stagedResourceBundle(const std::optional<QString>& mainResourceFolder);

    // The module accessor: the bundle beside the main bundle, else the one the build staged;
    // none when neither exists. Resolved on first use and kept for the life of this object.
    std::optional<QString> moduleBundle() const;

    // Why the accessor found nothing: "could not load resource bundle: from A or B".
    QString moduleBundleFailure() const;

    // The bundle icon requests use: the staged resource bundle, else the module accessor's.
    std::optional<QString> resolvedBundle() const;

    // The icon's SVG file: in the bundle's "Lucide" folder, else in its root folder.
    std::optional<QString> iconFile(Lucide icon) const;

    // The icon as a template image; blank (24 by 24, drawing nothing) when its file is missing
    // or cannot be read as an image.
    TemplateImage templateImage(Lucide icon) const;

    // The lookup that `widget` and everything inside it use; the running program's when none
    // was written above it.
    static std::shared_ptr<const LucideBundle> of(const QWidget* widget);
    static void write(QWidget* widget, std::shared_ptr<const LucideBundle> bundle);

private:
    QString besideMainBundle() const;

    AppBundle mainBundle_;
    QString buildBundle_;
    mutable std::optional<std::optional<QString>> moduleBundle_;
};

} // namespace tidewell

Q_DECLARE_METATYPE(std::shared_ptr<const tidewell::LucideBundle>)
