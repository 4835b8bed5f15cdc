#include "TemplateImage.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace tidewell {

TemplateImage TemplateImage::blank() {
    return TemplateImage(nullptr, QSizeF(24, 24));
}

std::optional<TemplateImage> TemplateImage::fromSvg(const QByteArray& svg) {
    auto renderer = std::make_shared<QSvgRenderer>(svg);
    if (!renderer->isValid()) {
        return std::nullopt;
    }
    QSizeF size = renderer->viewBoxF().size();
    if (size.isEmpty()) {
        size = renderer->defaultSize();
    }
    if (size.isEmpty()) {
        return std::nullopt;
    }
    return TemplateImage(std::move(renderer), size);
}

QRectF TemplateImage::fittedRect(const QRectF& frame) const {
    const QSizeF fitted = size_.scaled(frame.size(), Qt::KeepAspectRatio);
    return QRectF(frame.x() + (frame.width() - fitted.width()) / 2,
                  frame.y() + (frame.height() - fitted.height()) / 2, fitted.width(),
                  fitted.height());
}

void TemplateImage::draw(QPainter& painter, const QRectF& frame, const QColor& colour) const {
    if (isBlank()) {
        return;
    }
    const QRectF target = fittedRect(frame);
    const qreal scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(static_cast<int>(std::ceil(target.width() * scale)),
                       static_cast<int>(std::ceil(target.height() * scale)));
    if (pixels.isEmpty()) {
        return;
    }
    // Render the drawing as a mask, then keep only its coverage filled with the colour, so
    // whatever colours the file names, the icon takes the colour of where it stands.
    QImage mask(pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        renderer_->render(&maskPainter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        maskPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        maskPainter.fillRect(mask.rect(), colour);
    }
    mask.setDevicePixelRatio(scale);
    painter.drawImage(target, mask);
}

} // namespace tidewell
