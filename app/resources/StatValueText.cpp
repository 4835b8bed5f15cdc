#include "StatValueText.h"

#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QWheelEvent>
#include <cmath>
#include <memory>

namespace tidewell {

StatValueText::StatValueText(const QString& text, QWidget* parent) : QTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptRichText(false);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QString());
    document()->setDocumentMargin(0);
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(Qt::AlignRight);
    // Read left to right like the window around it, whatever script a value starts with: a line
    // that starts in Arabic or Hebrew would otherwise take that script's direction, which
    // mirrors its alignment to the left and puts a name's "running" before the name.
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(option);
    setPlainText(text);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int StatValueText::heightForWidth(int width) const {
    std::unique_ptr<QTextDocument> measure(document()->clone());
    measure->setDefaultFont(font());
    measure->setTextWidth(std::max(1, width));
    return std::max(
        fontMetrics().height(),
        static_cast<int>(std::ceil(measure->documentLayout()->documentSize().height())));
}

QSize StatValueText::sizeHint() const {
    std::unique_ptr<QTextDocument> measure(document()->clone());
    measure->setDefaultFont(font());
    measure->setTextWidth(-1);
    const int ideal = static_cast<int>(std::ceil(measure->idealWidth()));
    return QSize(ideal, heightForWidth(width() > 0 ? width() : ideal));
}

QSize StatValueText::minimumSizeHint() const {
    return QSize(fontMetrics().averageCharWidth() * 4, fontMetrics().height());
}

void StatValueText::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    if (event->oldSize().width() != width()) {
        updateGeometry();
    }
}

void StatValueText::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

} // namespace tidewell
