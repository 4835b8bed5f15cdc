#include "AppTheme.h"

#include "ViewEnvironment.h"

#include <QVariant>
#include <QWidget>

namespace tidewell {
namespace {

constexpr const char* themeEnvironmentKey = "tidewell.appTheme";

QColor rgb(int red, int green, int blue, double opacity = 1.0) {
    return QColor::fromRgbF(red / 255.0, green / 255.0, blue / 255.0, opacity);
}

QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(opacity);
    return colour;
}

const QColor white = QColor::fromRgbF(1, 1, 1);
const QColor black = QColor::fromRgbF(0, 0, 0);

} // namespace

const AppTheme& AppTheme::dark() {
    static const AppTheme palette{
        .windowBackground = rgb(30, 30, 30),
        .sidebarBackground = rgb(38, 38, 40),
        .headerBackground = rgb(30, 30, 30),
        .searchFill = rgb(26, 26, 28),
        .hairline = withOpacity(white, 0.07),
        .textPrimary = rgb(235, 235, 245),
        .textSecondary = rgb(235, 235, 245, 0.6),
        .textTertiary = rgb(235, 235, 245, 0.35),
        .accent = rgb(10, 132, 255),
        .accentTop = rgb(10, 140, 255),
        .accentBottom = rgb(10, 114, 224),
        .rowHover = withOpacity(white, 0.06),
        .destructive = rgb(255, 143, 136),
    };
    return palette;
}

const AppTheme& AppTheme::light() {
    static const AppTheme palette{
        .windowBackground = rgb(245, 245, 247),
        .sidebarBackground = rgb(236, 236, 238),
        .headerBackground = rgb(245, 245, 247),
        .searchFill = white,
        .hairline = withOpacity(black, 0.08),
        .textPrimary = rgb(29, 29, 31),
        .textSecondary = rgb(29, 29, 31, 0.55),
        .textTertiary = rgb(29, 29, 31, 0.35),
        .accent = rgb(10, 132, 255),
        .accentTop = rgb(10, 140, 255),
        .accentBottom = rgb(10, 114, 224),
        .rowHover = withOpacity(black, 0.05),
        .destructive = rgb(215, 0, 21),
    };
    return palette;
}

AppTheme AppTheme::of(const QWidget* widget) {
    QVariant value = ViewEnvironment::read(widget, themeEnvironmentKey);
    if (value.canConvert<AppTheme>()) {
        return value.value<AppTheme>();
    }
    return dark();
}

void AppTheme::write(QWidget* widget, const AppTheme& theme) {
    if (widget->property(themeEnvironmentKey).canConvert<AppTheme>() &&
        widget->property(themeEnvironmentKey).value<AppTheme>() == theme) {
        return;
    }
    ViewEnvironment::write(widget, themeEnvironmentKey, QVariant::fromValue(theme));
}

void AppTheme::bind(QWidget* widget, std::function<void(const AppTheme&)> apply) {
    ViewEnvironment::bind(widget, [widget, apply = std::move(apply)] { apply(of(widget)); });
}

} // namespace tidewell
