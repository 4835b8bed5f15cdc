#pragma once

#include "app/shell/Lucide.h"

#include <QColor>
#include <QPushButton>
#include <QString>
#include <filesystem>

class QLabel;
class QWidget;

// The tile colour and small parts the stack screens share; the state colours are NamedColors.
namespace tidewell {
class MessageCard;
}

namespace tidewell::StackStyle {

// The tile colour of a stack.
inline QColor stackBlue() {
    return QColor(59, 130, 246);
}

// A path as the screens show it.
QString pathText(const std::filesystem::path& path);

// Recolours a message card's icon and title.
void setTint(MessageCard* card, const QColor& tint);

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
