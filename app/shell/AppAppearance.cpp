#include "AppAppearance.h"

#include "AppTheme.h"

#include <QApplication>

namespace tidewell::AppAppearance {

std::optional<bool> requested(const QString& value) {
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("dark")) {
        return true;
    }
    if (v == QLatin1String("light")) {
        return false;
    }
    return std::nullopt;
}

QPalette palette(bool dark) {
    const AppTheme& theme = dark ? AppTheme::dark() : AppTheme::light();
    const QColor text = dark ? QColor(0xf2, 0xf2, 0xf7) : QColor(0x1c, 0x1c, 0x1e);
    const QColor button = dark ? QColor(0x3a, 0x3a, 0x3c) : QColor(0xff, 0xff, 0xff);
    QPalette p;
    p.setColor(QPalette::Window, theme.windowBackground);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, dark ? QColor(0x26, 0x26, 0x28) : QColor(Qt::white));
    p.setColor(QPalette::AlternateBase, theme.sidebarBackground);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, theme.accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, dark ? QColor(0x2c, 0x2c, 0x2e) : QColor(0xff, 0xff, 0xf0));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, theme.textTertiary);
    p.setColor(QPalette::Link, theme.accent);
    const QColor disabled = dark ? QColor(0x7c, 0x7c, 0x80) : QColor(0xa0, 0xa0, 0xa5);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabled);
    }
    p.setColor(QPalette::Light, dark ? QColor(0x48, 0x48, 0x4a) : QColor(Qt::white));
    p.setColor(QPalette::Midlight, dark ? QColor(0x3a, 0x3a, 0x3c) : QColor(0xe5, 0xe5, 0xea));
    p.setColor(QPalette::Mid, dark ? QColor(0x2c, 0x2c, 0x2e) : QColor(0xc7, 0xc7, 0xcc));
    p.setColor(QPalette::Dark, dark ? QColor(0x1c, 0x1c, 0x1e) : QColor(0xa0, 0xa0, 0xa5));
    p.setColor(QPalette::Shadow, Qt::black);
    return p;
}

void applyRequested() {
    const auto dark = requested(qEnvironmentVariable(environmentVariable));
    if (dark) {
        QApplication::setPalette(palette(*dark));
    }
}

} // namespace tidewell::AppAppearance
