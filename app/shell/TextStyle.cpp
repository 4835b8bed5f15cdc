#include "TextStyle.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainterPath>
#include <QPalette>
#include <QRectF>
#include <QTextDocument>
#include <QTextOption>
#include <QWidget>
#include <algorithm>

namespace tidewell::TextStyle {
namespace {

QFont::Weight qtWeight(Weight weight) {
    switch (weight) {
    case Weight::medium:
        return QFont::Medium;
    case Weight::semibold:
        return QFont::DemiBold;
    case Weight::regular:
        break;
    }
    return QFont::Normal;
}

} // namespace

QFont system(int size, Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(size);
    font.setWeight(qtWeight(weight));
    return font;
}

QFont monospaced(int size, Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(size);
    font.setWeight(qtWeight(weight));
    return font;
}

QFont title3() {
    return system(17);
}

QFont callout() {
    return system(13);
}

QFont caption() {
    return system(11);
}

QColor foreground(const QWidget* widget, Level level) {
    QColor base = widget->palette().color(QPalette::WindowText);
    double opacity = 1.0;
    switch (level) {
    case Level::primary:
        opacity = 0.85;
        break;
    case Level::secondary:
        opacity = 0.55;
        break;
    case Level::tertiary:
        opacity = 0.3;
        break;
    case Level::quaternary:
        opacity = 0.12;
        break;
    }
    return withOpacity(base, base.alphaF() * opacity);
}

QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(opacity);
    return colour;
}

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                            top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    // A corner that eases into its straight edges: each corner spans 1.28 radii along both
    // edges and bends through two cubic curves, which approximates the smooth corner of a
    // superellipse better than a circular arc does.
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    QPainterPath path;
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    const double span = std::min(r * 1.28, std::min(rect.width(), rect.height()) / 2);
    const double l = rect.left(), t = rect.top(), rr = rect.right(), b = rect.bottom();
    const double k = 0.64; // how far the control points pull towards the corner
    path.moveTo(l + span, t);
    path.lineTo(rr - span, t);
    path.cubicTo(rr - span * (1 - k), t, rr, t + span * (1 - k), rr, t + span);
    path.lineTo(rr, b - span);
    path.cubicTo(rr, b - span * (1 - k), rr - span * (1 - k), b, rr - span, b);
    path.lineTo(l + span, b);
    path.cubicTo(l + span * (1 - k), b, l, b - span * (1 - k), l, b - span);
    path.lineTo(l, t + span);
    path.cubicTo(l, t + span * (1 - k), l + span * (1 - k), t, l + span, t);
    path.closeSubpath();
    return path;
}

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

void keepLinesLeftToRight(QLabel* label) {
    // A selectable label lays its text out in a document of its own, which by default gives
    // each line the direction of its first letter: a line that starts with Arabic or Hebrew
    // would sit at the right edge with its indentation and trailing colon on the wrong side.
    // The document is the label's only text document; it is made once the label holds text.
    for (QTextDocument* document : label->findChildren<QTextDocument*>()) {
        QTextOption option = document->defaultTextOption();
        if (option.textDirection() != Qt::LeftToRight) {
            option.setTextDirection(Qt::LeftToRight);
            document->setDefaultTextOption(option);
        }
    }
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

} // namespace tidewell::TextStyle
