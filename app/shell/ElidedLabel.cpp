#include "ElidedLabel.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace tidewell {
namespace {

// Line breaks would otherwise be drawn as nothing and join words together.
QString oneLine(const QString& text) {
    QString line = text;
    for (QChar& c : line) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            c = u' ';
        }
    }
    return line;
}

} // namespace

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), text_(text), mode_(mode) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    text_ = text;
    updateGeometry();
    update();
}

QString ElidedLabel::displayedText() const {
    const QString text = oneLine(text_);
    const QFontMetrics metrics(displayedFont());
    if (maximumLines_ <= 1 || metrics.horizontalAdvance(text) <= width()) {
        return metrics.elidedText(text, mode_, width());
    }
    // Break between words; whatever does not fit on the last line allowed is cut there.
    QTextLayout layout(text, displayedFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width());
        if (lines.size() == maximumLines_ - 1) {
            lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width());
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(u'\n');
}

void ElidedLabel::setMaximumLineCount(int lines) {
    maximumLines_ = std::max(1, lines);
    setFixedHeight(fontMetrics().height() * maximumLines_);
    updateGeometry();
    update();
}

void ElidedLabel::setMinimumScaleFactor(double factor) {
    minimumScaleFactor_ = std::clamp(factor, 0.1, 1.0);
    update();
}

QFont ElidedLabel::displayedFont() const {
    QFont shown = font();
    if (maximumLines_ > 1) {
        return shown;
    }
    const int natural = fontMetrics().horizontalAdvance(oneLine(text_));
    if (natural <= width() || minimumScaleFactor_ >= 1.0 || natural == 0) {
        return shown;
    }
    const double scale = std::max(minimumScaleFactor_, static_cast<double>(width()) / natural);
    if (shown.pixelSize() > 0) {
        // Whole pixels: never below the smallest size allowed, never above what fits.
        const int smallest = static_cast<int>(std::ceil(shown.pixelSize() * minimumScaleFactor_));
        const int fitting = static_cast<int>(std::floor(shown.pixelSize() * scale));
        shown.setPixelSize(std::max({1, smallest, fitting}));
    } else {
        shown.setPointSizeF(shown.pointSizeF() * scale);
    }
    return shown;
}

void ElidedLabel::setColor(std::optional<QColor> colour) {
    colour_ = std::move(colour);
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QSize ElidedLabel::sizeHint() const {
    // Rounded up from the exact advance: the rounded whole-pixel advance can be a fraction short
    // of what the text needs, and a label given exactly that would cut its own text.
    const QFontMetricsF metrics(font());
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(oneLine(text_)))) + 1,
                 fontMetrics().height());
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.horizontalAdvance(QStringLiteral("…")), metrics.height());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(displayedFont());
    painter.setPen(colour_.value_or(palette().color(foregroundRole())));
    if (maximumLines_ > 1) {
        painter.drawText(
            rect(), static_cast<int>((alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter),
            displayedText());
        return;
    }
    painter.drawText(rect(), static_cast<int>(alignment_ | Qt::TextSingleLine), displayedText());
}

} // namespace tidewell
