#include "AppThemeInjector.h"

#include "AppTheme.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace tidewell {

AppThemeInjector* AppThemeInjector::apply(QWidget* widget) {
    return new AppThemeInjector(widget);
}

AppThemeInjector::AppThemeInjector(QWidget* widget) : QObject(widget), widget_(widget) {
    widget->installEventFilter(this);
    choose();
}

bool AppThemeInjector::isDarkAppearance(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

bool AppThemeInjector::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ &&
        (event->type() == QEvent::ApplicationPaletteChange ||
         event->type() == QEvent::ThemeChange || event->type() == QEvent::StyleChange)) {
        choose();
    }
    return false;
}

void AppThemeInjector::choose() {
    // The application palette stands for the system appearance; the widget's own palette may
    // already carry the theme's colours and would feed back into the choice.
    const bool dark = isDarkAppearance(QApplication::palette());
    AppTheme::write(widget_, dark ? AppTheme::dark() : AppTheme::light());
}

} // namespace tidewell
