#pragma once

#include <QTextEdit>

namespace tidewell {

// A stat card's value: plain, selectable text set against the trailing edge that wraps between
// words and, where one word is longer than the line, inside the word. A wrapping label cannot
// break a word, so a long command or reference would make the card wider than its column.
// It is as tall as its text at the width it is given and never scrolls on its own.
class StatValueText : public QTextEdit {
    Q_OBJECT

public:
    explicit StatValueText(const QString& text, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The card's own scroll view scrolls, not the value.
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace tidewell
