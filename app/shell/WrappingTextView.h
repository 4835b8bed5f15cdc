#pragma once

#include <QPlainTextEdit>

namespace tidewell {

// Read-only plain text that the user can select and copy, wrapping between words and, where one
// word is longer than a whole line, inside that word, and reading left to right line by line
// whatever script a line starts with. Unlike a label it lays out only the lines in sight, and it
// is as tall as its text up to a most height past which it scrolls: an engine's output or a
// user's file of megabytes neither holds the window nor widens it.
class WrappingTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit WrappingTextView(int mostHeight, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text);
    // Space around the text, inside the view's edges.
    void setPadding(int padding);
    // White text and a scroll bar drawn for the black card it sits on, in either palette.
    void setWhiteOnBlack();
    int mostHeight() const { return mostHeight_; }

    bool hasHeightForWidth() const override { return true; }
    // The text's height at `width`, padding included, but never more than the most height: only
    // that much of the text is laid out.
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    int mostHeight_;
    mutable int measuredWidth_ = -1;
    mutable int measuredHeight_ = 0;
};

} // namespace tidewell
