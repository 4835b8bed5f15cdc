#pragma once

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <optional>

class QPainter;
class QSvgRenderer;

namespace tidewell {

// An icon drawing whose shape alone counts: it is drawn in one colour, the one in force where
// it stands. A blank image keeps its size and draws nothing.
class TemplateImage {
public:
    // The image of a missing or unreadable icon: 24 by 24, empty.
    static TemplateImage blank();

    // The drawing in `svg`; none when the bytes are not a drawable SVG document.
    static std::optional<TemplateImage> fromSvg(const QByteArray& svg);

    QSizeF size() const { return size_; }
    bool isBlank() const { return renderer_ == nullptr; }

    // The largest rectangle of the image's aspect ratio that fits `frame`, centred in it.
    QRectF fittedRect(const QRectF& frame) const;

    // Draws the shape fitted into `frame`, filled with `colour`.
    void draw(QPainter& painter, const QRectF& frame, const QColor& colour) const;

private:
    TemplateImage(std::shared_ptr<QSvgRenderer> renderer, QSizeF size)
        : renderer_(std::move(renderer)), size_(size) {}

    // The document as read when the image was made: drawing it parses nothing again.
    std::shared_ptr<QSvgRenderer> renderer_;
    QSizeF size_;
};

} // namespace tidewell
