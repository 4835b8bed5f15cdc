#include "StackStyle.h"

#include "app/shell/LucideIcon.h"
#include "app/shell/LucideLabel.h"
#include "app/shell/MessageCard.h"
#include "app/shell/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace tidewell {

namespace StackStyle {

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

void setTint(MessageCard* card, const QColor& tint) {
    card->iconView()->setColor(tint);
    QPalette palette = card->titleLabel()->palette();
    palette.setColor(QPalette::WindowText, tint);
    card->titleLabel()->setPalette(palette);
}

} // namespace StackStyle

IconTextButton::IconTextButton(const QString& title, Lucide icon, QWidget* parent)
    : QPushButton(parent) {
    face_ = new LucideLabel(title, icon, this);
    face_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 3, 10, 3);
    layout->addWidget(face_, 0, Qt::AlignCenter);
    setAccessibleName(title);
    refreshColours();
}

QString IconTextButton::title() const {
    return face_->title();
}

QSize IconTextButton::sizeHint() const {
    const QSize face = face_->sizeHint();
    return {face.width() + 24, std::max(face.height() + 10, 26)};
}

void IconTextButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) {
        refreshColours();
    }
}

void IconTextButton::refreshColours() {
    // The face is drawn by its own widgets, so it greys itself when the button cannot be used.
    QColor colour = palette().color(QPalette::ButtonText);
    if (!isEnabled()) {
        colour = TextStyle::withOpacity(colour, 0.35);
    }
    QPalette facePalette = face_->palette();
    facePalette.setColor(QPalette::WindowText, colour);
    face_->setPalette(facePalette);
    face_->iconView()->setColor(colour);
}

} // namespace tidewell
