#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

namespace tidewell {

// Plain text on one line (or, when allowed, a few lines broken between words) that is cut with
// "…" where it does not fit: at the end, in the middle or at the start. Text is never read as
// markup.
class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

    // The text as it is drawn at the current width, its lines joined by "\n".
    QString displayedText() const;

    // Lets the text break between words onto up to `lines` lines before it is cut (1: never).
    // The label is then as tall as that many lines, its text centred in them.
    void setMaximumLineCount(int lines);

    // Before cutting, the font may shrink down to `factor` of its size to fit (1: never).
    void setMinimumScaleFactor(double factor);
    // The font the text is drawn in at the current width.
    QFont displayedFont() const;

    void setColor(std::optional<QColor> colour);
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Qt::TextElideMode mode_;
    std::optional<QColor> colour_;
    double minimumScaleFactor_ = 1.0;
    int maximumLines_ = 1;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace tidewell
