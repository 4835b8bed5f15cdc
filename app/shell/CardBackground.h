#pragma once

#include <QColor>
#include <QWidget>

namespace tidewell {

// A container that paints a filled rounded rectangle with continuous corners behind its
// children: the backing of the shared cards and of the kit's tiles.
class CardBackground : public QWidget {
    Q_OBJECT

public:
    CardBackground(QColor fill, double radius, QWidget* parent = nullptr);

    QColor fill() const { return fill_; }
    void setFill(const QColor& fill);
    // An optional border of `width`, drawn inside the edge.
    void setBorder(const QColor& colour, double width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    double radius_;
    QColor border_;
    double borderWidth_ = 0;
};

} // namespace tidewell
