#include "LucideIcon.h"

#include "LucideBundle.h"

#include <QPainter>

namespace tidewell {

LucideIcon::LucideIcon(Lucide icon, QWidget* parent) : QWidget(parent), icon_(icon) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void LucideIcon::setIcon(Lucide icon) {
    icon_ = icon;
    update();
}

void LucideIcon::setColor(std::optional<QColor> colour) {
    colour_ = std::move(colour);
    update();
}

QColor LucideIcon::color() const {
    return colour_.value_or(palette().color(foregroundRole()));
}

QRectF LucideIcon::iconRect() const {
    return LucideBundle::of(this)->templateImage(icon_).fittedRect(QRectF(rect()));
}

void LucideIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    LucideBundle::of(this)->templateImage(icon_).draw(painter, QRectF(rect()), color());
}

} // namespace tidewell
