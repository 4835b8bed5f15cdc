#include "CardBackground.h"

#include "TextStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace tidewell {

CardBackground::CardBackground(QColor fill, double radius, QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), radius_(radius) {}

void CardBackground::setFill(const QColor& fill) {
    fill_ = fill;
    update();
}

void CardBackground::setBorder(const QColor& colour, double width) {
    border_ = colour;
    borderWidth_ = width;
    update();
}

void CardBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(TextStyle::continuousRoundedRect(QRectF(rect()), radius_), fill_);
    if (borderWidth_ > 0) {
        const double inset = borderWidth_ / 2;
        const QRectF inner = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        painter.strokePath(TextStyle::continuousRoundedRect(inner, radius_ - inset),
                           QPen(border_, borderWidth_));
    }
}

} // namespace tidewell
