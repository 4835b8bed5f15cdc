#pragma once

#include <QLabel>

class QTextLayout;

namespace tidewell {

// Plain text that wraps between words and, where one word is longer than a whole line, inside
// that word. A wrapping label breaks only between words and cuts the rest of a long one off at
// its edge: a pasted digest or path in a narrow text would lose both its ends.
class WrappingLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in lines at most `width` wide; returns their height.
    int layOut(QTextLayout& layout, int width) const;
    QString layoutText() const;
};

} // namespace tidewell
