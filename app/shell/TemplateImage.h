#pragma once

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <optional>

class QPainter;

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
    bool isBlank() const { return svg_.isEmpty(); }

    // The largest rectangle of the image's aspect ratio that fits `frame`, centred in it.
    QRectF fittedRect(const QRectF& frame) const;

    // Draws the shape fitted into `frame`, filled with `colour`.
    void draw(QPainter& painter, const QRectF& frame, const QColor& colour) const;

private:
    TemplateImage(QByteArray svg, QSizeF size) : svg_(std::move(svg)), size_(size) {}

    QByteArray svg_;
    QSizeF size_;
};

} // namespace tidewell
