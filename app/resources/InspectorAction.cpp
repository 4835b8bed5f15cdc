#include "InspectorAction.h"

#include "app/shell/AppTheme.h"
#include "app/shell/TextStyle.h"

#include <QFontMetrics>
#include <QPainter>

namespace tidewell {

InspectorAction::InspectorAction(const QString& title, bool prominent, bool destructive,
                                 std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), prominent_(prominent), destructive_(destructive) {
    // Kept apart from the button's own text, which would read "&" as a keyboard shortcut.
    title_ = title;
    setAccessibleName(title);
    setFont(TextStyle::system(12, TextStyle::Weight::medium));
    setFixedHeight(22);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    AppTheme::bind(this, [this](const AppTheme&) { update(); });
}

QColor InspectorAction::titleColor() const {
    const AppTheme theme = AppTheme::of(this);
    if (destructive_) {
        return theme.destructive;
    }
    // White reads on the accent and on the dark sidebar colour; on the light palette's pale
    // sidebar colour it would all but vanish, so a plain button takes the primary text there.
    if (prominent_ || theme.sidebarBackground.lightnessF() < 0.5) {
        return QColor(Qt::white);
    }
    return theme.textPrimary;
}

QColor InspectorAction::fillColor() const {
    const AppTheme theme = AppTheme::of(this);
    return prominent_ ? theme.accent : theme.sidebarBackground;
}

QSize InspectorAction::sizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(title_) + 24, 22);
}

void InspectorAction::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    } else if (isDown()) {
        painter.setOpacity(0.75);
    }
    const AppTheme theme = AppTheme::of(this);
    const QRectF bounds(rect());
    painter.fillPath(TextStyle::continuousRoundedRect(bounds, 5), fillColor());
    const QRectF inner = bounds.adjusted(0.25, 0.25, -0.25, -0.25);
    painter.strokePath(TextStyle::continuousRoundedRect(inner, 4.75), QPen(theme.hairline, 0.5));
    painter.setPen(titleColor());
    painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextSingleLine, title_);
}

} // namespace tidewell
