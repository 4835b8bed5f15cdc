#pragma once

#include "CardBackground.h"
#include "Lucide.h"

class QLabel;

namespace tidewell {

class LucideIcon;

// A one-line notice in its tint (it wraps when long), on a faint rounded card.
class MessageCard : public CardBackground {
    Q_OBJECT

public:
    MessageCard(const QString& title, Lucide icon, const QColor& tint, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QLabel* titleLabel() const { return title_; }
    LucideIcon* iconView() const { return icon_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshColours();

    LucideIcon* icon_;
    QLabel* title_;
};

} // namespace tidewell
