#pragma once

#include "Lucide.h"

#include <QColor>
#include <QWidget>
#include <optional>

namespace tidewell {

// One icon alone, scaled to fit the frame its user gives it, aspect ratio kept, centred. It
// has no size of its own. It draws in its foreground colour (the palette's window text) unless
// given a colour.
class LucideIcon : public QWidget {
    Q_OBJECT

public:
    explicit LucideIcon(Lucide icon, QWidget* parent = nullptr);

    Lucide icon() const { return icon_; }
    void setIcon(Lucide icon);

    // The colour the shape is filled with; none means the foreground colour where it stands.
    void setColor(std::optional<QColor> colour);
    QColor color() const;

    // Where the drawing goes inside the widget's current frame.
    QRectF iconRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Lucide icon_;
    std::optional<QColor> colour_;
};

} // namespace tidewell
