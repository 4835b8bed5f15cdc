#pragma once

#include "CardBackground.h"
#include "Lucide.h"

class QLabel;

namespace tidewell {

class ElidedLabel;
class LucideIcon;

// A count tile: the icon on a tinted square, the value large on one line (shrinking to 0.7 of
// its size before it is cut), the title small below it.
class MetricCard : public CardBackground {
    Q_OBJECT

public:
    MetricCard(const QString& title, const QString& value, Lucide icon, const QColor& tint,
               QWidget* parent = nullptr);

    void setValue(const QString& value);

    ElidedLabel* valueLabel() const { return value_; }
    QLabel* titleLabel() const { return title_; }
    LucideIcon* iconView() const { return icon_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshColours();

    LucideIcon* icon_;
    ElidedLabel* value_;
    QLabel* title_;
};

} // namespace tidewell
