#include "RowActionButton.h"

#include "app/shell/AppTheme.h"
#include "app/shell/LucideBundle.h"
#include "app/shell/TextStyle.h"

#include <QPainter>

namespace tidewell {

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    // Qt guesses whether a tooltip is markup; escaped text inside a paragraph that keeps its
    // spaces and line breaks reads exactly as written.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

RowActionButton::RowActionButton(Lucide icon, const QString& help,
                                 const QString& accessibilityLabel, bool destructive,
                                 bool isSelected, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), destructive_(destructive), selected_(isSelected) {
    setFixedSize(24, 24);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setToolTip(plainToolTip(help));
    setAccessibleName(accessibilityLabel);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    AppTheme::bind(this, [this](const AppTheme&) { update(); });
}

void RowActionButton::setIcon(Lucide icon) {
    if (icon_ != icon) {
        icon_ = icon;
        update();
    }
}

void RowActionButton::setSelected(bool selected) {
    selected_ = selected;
    update();
}

QColor RowActionButton::iconColor(const AppTheme& theme, bool destructive, bool isSelected) {
    // On the selected row the accent lies behind every icon, and the destructive red all but
    // vanishes on it: there Delete is drawn white like its neighbours (its trash shape says
    // what it does).
    if (isSelected) {
        return TextStyle::withOpacity(Qt::white, 0.9);
    }
    if (destructive) {
        return TextStyle::withOpacity(theme.destructive, theme.destructive.alphaF() * 0.8);
    }
    return theme.textSecondary;
}

QColor RowActionButton::iconColor() const {
    return iconColor(AppTheme::of(this), destructive_, selected_);
}

void RowActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QColor colour = iconColor();
    if (!isEnabled()) {
        // The toolkit's standard dimming of a disabled control.
        colour.setAlphaF(colour.alphaF() * 0.4);
    }
    const QRectF frame((width() - 11) / 2.0, (height() - 11) / 2.0, 11, 11);
    LucideBundle::of(this)->templateImage(icon_).draw(painter, frame, colour);
}

bool RowActionButton::hitButton(const QPoint& position) const {
    return rect().contains(position);
}

} // namespace tidewell
