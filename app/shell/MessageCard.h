#pragma once

#include "CardBackground.h"
#include "Lucide.h"

class QLabel;

namespace tidewell {

class LucideIcon;

// A one-line notice in its tint (it wraps when long), on a faint rounded card. Messages often
// carry an engine's or a file's text, which may be megabytes long: the card shows its first few
// KiB and says how long it was, since a label lays out all of its text each time it is measured.
class MessageCard : public CardBackground {
    Q_OBJECT

public:
    MessageCard(const QString& title, Lucide icon, const QColor& tint, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // The title as the card shows it: whole, or its start and a note when it is too long.
    static QString shownTitle(const QString& title);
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
