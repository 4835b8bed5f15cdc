#include "TidewellMenuBarIcon.h"

#include <QPainter>
#include <QPixmap>

namespace tidewell::TidewellMenuBarIcon {

const QPainterPath& path() {
    static const QPainterPath shape = [] {
        QPainterPath p;
        p.setFillRule(Qt::OddEvenFill);
        for (double y : {1.0, 7.0, 13.0}) {
            p.addRoundedRect(QRectF(1, y, 16, 4), 1.2, 1.2);
        }
        p.addRoundedRect(QRectF(4, 2.5, 10, 1), 0.5, 0.5);
        p.addRoundedRect(QRectF(4, 8.5, 10, 1), 0.5, 0.5);
        p.addRoundedRect(QRectF(4, 14.5, 7, 1), 0.5, 0.5);
        p.addEllipse(QRectF(13.5, 14.25, 1.5, 1.5));
        return p;
    }();
    return shape;
}

QImage render(int pixels, const QColor& colour) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / 18.0, pixels / 18.0);
    painter.fillPath(path(), colour);
    return image;
}

QImage renderOutlined(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / 18.0, pixels / 18.0);
    // A dark rim first, then the light shape over its inner half: the rim carries the shape on
    // a light panel, the light fill on a dark one, and the cut-out bars read as dark lines.
    painter.strokePath(path(),
                       QPen(QColor(0, 0, 0, 217), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path(), QColor(250, 250, 250));
    return image;
}

QIcon icon(const QColor& colour) {
    QIcon result;
    for (int pixels : {16, 18, 22, 24, 32, 36, 48, 64}) {
        result.addPixmap(QPixmap::fromImage(render(pixels, colour)));
    }
    return result;
}

QIcon panelIcon() {
    QIcon result;
    for (int pixels : {16, 18, 22, 24, 32, 36, 48, 64}) {
        result.addPixmap(QPixmap::fromImage(renderOutlined(pixels)));
    }
    return result;
}

} // namespace tidewell::TidewellMenuBarIcon
