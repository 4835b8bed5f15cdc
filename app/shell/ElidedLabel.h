#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

namespace tidewell {

// One line of plain text that is cut with "…" where it does not fit: at the end, in the middle
// or at the start, never wrapped. Text is never read as markup.
class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);

    // The text as it is drawn at the current width.
    QString displayedText() const;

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
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace tidewell
