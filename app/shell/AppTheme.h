#pragma once

#include <QColor>
#include <QMetaType>
#include <functional>

class QPalette;
class QWidget;

namespace tidewell {

// The thirteen colour roles the application draws with, instead of the system's own colours.
// Two fixed palettes exist; the window's content reads the one matching the system appearance,
// and anything outside it reads the dark one.
struct AppTheme {
    QColor windowBackground;
    QColor sidebarBackground;
    QColor headerBackground;
    QColor searchFill;
    QColor hairline;
    QColor textPrimary;
    QColor textSecondary;
    QColor textTertiary;
    QColor accent;
    QColor accentTop;
    QColor accentBottom;
    QColor rowHover;
    QColor destructive;

    bool operator==(const AppTheme&) const = default;

    static const AppTheme& dark();
    static const AppTheme& light();

    // The palette in force at `widget`: the nearest one written on it or an ancestor, the dark
    // palette when none was.
    static AppTheme of(const QWidget* widget);

    // Writes the palette that `widget` and everything inside it read, and tells them.
    static void write(QWidget* widget, const AppTheme& theme);

    // Calls `apply` now and whenever the palette in force at `widget` may have changed.
    static void bind(QWidget* widget, std::function<void(const AppTheme&)> apply);
};

} // namespace tidewell

Q_DECLARE_METATYPE(tidewell::AppTheme)
