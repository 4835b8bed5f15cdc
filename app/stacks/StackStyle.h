#pragma once

#include "app/shell/Lucide.h"

#include <QColor>
#include <QPushButton>
#include <QString>
#include <filesystem>

class QLabel;
class QWidget;

// The few fixed colours and small parts the stack screens share.
namespace tidewell {
class MessageCard;
}

namespace tidewell::StackStyle {

// The tile colour of a stack.
inline QColor stackBlue() {
    return QColor(59, 130, 246);
}
inline QColor green() {
    return QColor(52, 199, 89);
}
inline QColor orange() {
    return QColor(255, 149, 0);
}
inline QColor red() {
    return QColor(255, 59, 48);
}

// A path as the screens show it.
QString pathText(const std::filesystem::path& path);

// Recolours a message card's icon and title.
void setTint(MessageCard* card, const QColor& tint);

// A label that shows its text as written, never as markup.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent);

} // namespace tidewell::StackStyle

namespace tidewell {

class LucideLabel;

// A standard push button whose face is an icon before a title.
class IconTextButton : public QPushButton {
    Q_OBJECT

public:
    IconTextButton(const QString& title, Lucide icon, QWidget* parent = nullptr);

    QString title() const;
    LucideLabel* face() const { return face_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshColours();

    LucideLabel* face_;
};

} // namespace tidewell
