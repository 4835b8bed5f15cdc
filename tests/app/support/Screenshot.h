#pragma once

#include "app/shell/AppTheme.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

namespace tidewell::test {

// The two palettes a screen is looked at in, as the files name them.
enum class Palette { dark, light };

inline const char* paletteName(Palette palette) {
    return palette == Palette::dark ? "dark" : "light";
}

// Dresses `widget` (a top-level widget) as the window's content in one palette: the theme in
// the view environment and the window colours beneath it.
inline void applyPalette(QWidget* widget, Palette which) {
    const AppTheme& theme = which == Palette::dark ? AppTheme::dark() : AppTheme::light();
    const QColor text =
        which == Palette::dark ? QColor(0xf2, 0xf2, 0xf7) : QColor(0x1c, 0x1c, 0x1e);
    AppTheme::write(widget, theme);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, theme.windowBackground);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Base, theme.searchFill);
    palette.setColor(QPalette::Button, theme.sidebarBackground);
    palette.setColor(QPalette::PlaceholderText, theme.textTertiary);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The folder under the build tree where the test run leaves its pictures.
inline QString screenshotFolder() {
    const QString folder = QStringLiteral(TIDEWELL_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder;
}

// Shows `widget` at `size`, lets it lay out and paint, and writes it as
// "<name>-<palette>.png" in the screenshot folder. Returns the picture written; a null image
// when it could not be written. A picture of one colour only is returned as drawn, so the
// caller can check that something was painted (`isBlank`).
inline QImage writeScreenshot(QWidget* widget, const QString& name, Palette palette,
                              QSize size = QSize(1100, 720)) {
    applyPalette(widget, palette);
    widget->resize(size);
    widget->show();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    QImage image = widget->grab().toImage();
    const QString path =
        QDir(screenshotFolder()).filePath(name + "-" + paletteName(palette) + ".png");
    if (!image.save(path)) {
        return {};
    }
    return image;
}

// True when every pixel has the same colour: nothing but a background was drawn.
inline bool isBlank(const QImage& image) {
    if (image.isNull()) {
        return true;
    }
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) {
                return false;
            }
        }
    }
    return true;
}

} // namespace tidewell::test
