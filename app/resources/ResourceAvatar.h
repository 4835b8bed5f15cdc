#pragma once

#include <QColor>
#include <QWidget>

namespace tidewell {

// A 27 by 27 monogram tile at the start of a row, tinted when its resource is on and white on
// the selected row.
class ResourceAvatar : public QWidget {
    Q_OBJECT

public:
    ResourceAvatar(const QString& text, const QColor& tint, bool isOn, QWidget* parent = nullptr);

    // The monogram: the first two letters of `text` (whole characters, any script), or its
    // first two characters when it has fewer than two letters, lower-cased.
    static QString initials(const QString& text);

    QString text() const { return text_; }
    void setOn(bool isOn);
    // On the selected row the tile is drawn in white, as the row's texts are.
    void setSelected(bool selected);

    // The colours drawn under the palette in force.
    QColor textColor() const;
    QColor fillColor() const;

    QSize sizeHint() const override { return {27, 27}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor tint_;
    bool isOn_;
    bool selected_ = false;
};

} // namespace tidewell
