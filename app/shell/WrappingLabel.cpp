#include "WrappingLabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace tidewell {

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString WrappingLabel::layoutText() const {
    // A text layout draws a line feed as nothing; a line separator breaks the line there.
    QString text = this->text();
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

int WrappingLabel::layOut(QTextLayout& layout, int width) const {
    QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());
    layout.setCacheEnabled(true);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(y));
}

int WrappingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    QTextLayout layout(layoutText());
    const int textHeight = layOut(layout, width - margins.left() - margins.right());
    return std::max(textHeight, fontMetrics().height()) + margins.top() + margins.bottom();
}

QSize WrappingLabel::sizeHint() const {
    // As wide as the text on one line, within the widest the label may be, but no wider than a
    // line of reading (as a wrapping label hints): a layout that holds the label at its hinted
    // height then still holds a long text, wrapped, whole.
    const QMargins margins = contentsMargins();
    QTextLayout layout(layoutText());
    layOut(layout, QWIDGETSIZE_MAX / 2);
    const int ideal = std::min(static_cast<int>(std::ceil(layout.maximumWidth())),
                               fontMetrics().averageCharWidth() * 80) +
                      margins.left() + margins.right();
    const int width = std::clamp(ideal, minimumSizeHint().width(), maximumWidth());
    return QSize(width, heightForWidth(width));
}

QSize WrappingLabel::minimumSizeHint() const {
    // Any width holds the text, a few letters to the line at the least.
    const QMargins margins = contentsMargins();
    return QSize(fontMetrics().averageCharWidth() * 4 + margins.left() + margins.right(),
                 fontMetrics().height() + margins.top() + margins.bottom());
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    const QRect area = contentsRect();
    QTextLayout layout(layoutText());
    const int height = layOut(layout, area.width());
    qreal top = area.top();
    if (alignment() & Qt::AlignVCenter) {
        top += (area.height() - height) / 2.0;
    } else if (alignment() & Qt::AlignBottom) {
        top += area.height() - height;
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(area.left(), top));
}

} // namespace tidewell
