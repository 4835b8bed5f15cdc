#pragma once

#include <QColor>
#include <QWidget>

namespace tidewell {

// A 27 by 27 monogram tile at the start of a row, tinted when its resource is on.
class ResourceAvatar : public QWidget {
    Q_OBJECT

public:
    ResourceAvatar(const QString& text, const QColor& tint, bool isOn, QWidget* parent = nullptr);

    // The monogram: the first two letters of `text` (whole characters, any script), or its
    // first two characters when it has fewer than two letters, lower-cased.
    static QString initials(const QString& text);

    QString text() const { return text_; }
    void setOn(bool isOn);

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
};

} // namespace tidewell
