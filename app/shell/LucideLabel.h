#pragma once

#include "Lucide.h"

#include <QWidget>

class QLabel;

namespace tidewell {

class LucideIcon;

// A title with its icon before it; the icon is 13 by 13 whatever the title's font.
class LucideLabel : public QWidget {
    Q_OBJECT

public:
    LucideLabel(const QString& title, Lucide icon, QWidget* parent = nullptr);

    QString title() const;
    LucideIcon* iconView() const { return icon_; }
    QLabel* titleLabel() const { return title_; }

private:
    LucideIcon* icon_;
    QLabel* title_;
};

} // namespace tidewell
