#pragma once

#include "app/shell/Lucide.h"

#include <QAbstractButton>
#include <functional>

namespace tidewell {

struct AppTheme;

// A small icon button of a row: the icon 11 by 11 in a 24 by 24 clickable square, coloured by
// whether it is destructive and whether its row is selected.
class RowActionButton : public QAbstractButton {
    Q_OBJECT

public:
    RowActionButton(Lucide icon, const QString& help, const QString& accessibilityLabel,
                    bool destructive, bool isSelected, std::function<void()> action,
                    QWidget* parent = nullptr);

    Lucide icon() const { return icon_; }
    // A row whose record changes (Start becomes Stop) swaps the icon in place.
    void setIcon(Lucide icon);
    bool isDestructive() const { return destructive_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    // The icon's colour under the palette in force.
    QColor iconColor() const;
    static QColor iconColor(const AppTheme& theme, bool destructive, bool isSelected);

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    Lucide icon_;
    bool destructive_;
    bool selected_;
};

// A tooltip that shows `text` as written, never as markup.
QString plainToolTip(const QString& text);

} // namespace tidewell
