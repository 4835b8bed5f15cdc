#include "WrappingTextView.h"

#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace tidewell {

namespace {

QTextOption wrappingOption() {
    QTextOption option;
    // A long word (a digest, an encoded secret, a line of output) wraps inside itself rather than
    // running off the edge or widening what holds it.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Otherwise each line takes the direction of its first letter: a line that starts in Arabic
    // or Hebrew would sit at the right edge with its indentation on the wrong side.
    option.setTextDirection(Qt::LeftToRight);
    return option;
}

} // namespace

WrappingTextView::WrappingTextView(int mostHeight, QWidget* parent)
    : QPlainTextEdit(parent), mostHeight_(mostHeight) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDefaultTextOption(wrappingOption());
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // It sits on whatever card holds it.
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingTextView::setText(const QString& text) {
    if (text == toPlainText()) {
        return;
    }
    setPlainText(text);
    measuredWidth_ = -1;
    updateGeometry();
}

void WrappingTextView::setPadding(int padding) {
    document()->setDocumentMargin(padding);
    measuredWidth_ = -1;
    updateGeometry();
}

void WrappingTextView::setWhiteOnBlack() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    QPalette bar = verticalScrollBar()->palette();
    bar.setColor(QPalette::Window, QColor(0x1c, 0x1c, 0x1e));
    bar.setColor(QPalette::Button, QColor(0x48, 0x48, 0x4a));
    bar.setColor(QPalette::Light, QColor(0x5a, 0x5a, 0x5c));
    bar.setColor(QPalette::Midlight, QColor(0x48, 0x48, 0x4a));
    bar.setColor(QPalette::Mid, QColor(0x2c, 0x2c, 0x2e));
    bar.setColor(QPalette::Dark, QColor(0x1c, 0x1c, 0x1e));
    bar.setColor(QPalette::Shadow, Qt::black);
    bar.setColor(QPalette::WindowText, QColor(0xd1, 0xd1, 0xd6));
    bar.setColor(QPalette::ButtonText, QColor(0xd1, 0xd1, 0xd6));
    verticalScrollBar()->setPalette(bar);
}

int WrappingTextView::heightForWidth(int width) const {
    if (width == measuredWidth_) {
        return measuredHeight_;
    }
    const qreal margin = document()->documentMargin();
    // As the view lays its lines out: the padding on both sides and a cursor's width off.
    const qreal lineWidth = std::max<qreal>(width - 2 * margin - 1, 8);
    const QTextOption option = document()->defaultTextOption();
    qreal height = 2 * margin;
    for (QTextBlock block = document()->begin(); block.isValid() && height <= mostHeight_;
         block = block.next()) {
        QTextLayout layout(block.text(), font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(lineWidth);
            height += line.height();
        }
        layout.endLayout();
    }
    // A pixel to spare, so that text that fits asks for no scroll bar.
    measuredWidth_ = width;
    measuredHeight_ = std::min(static_cast<int>(std::ceil(height)) + 1, mostHeight_);
    return measuredHeight_;
}

QSize WrappingTextView::sizeHint() const {
    const int width = std::max(this->width(), minimumSizeHint().width());
    return {width, heightForWidth(width)};
}

QSize WrappingTextView::minimumSizeHint() const {
    // Any width holds the text, a few letters to the line at the least; one line high.
    const int margin = static_cast<int>(std::ceil(document()->documentMargin()));
    return {fontMetrics().averageCharWidth() * 4 + 2 * margin,
            fontMetrics().lineSpacing() + 2 * margin};
}

void WrappingTextView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        measuredWidth_ = -1;
        updateGeometry();
    }
    QPlainTextEdit::changeEvent(event);
}

} // namespace tidewell
