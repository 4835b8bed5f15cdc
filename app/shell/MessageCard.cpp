#include "MessageCard.h"

#include "LucideIcon.h"
#include "TextStyle.h"
#include "WrappingLabel.h"
#include "core/api/ShownText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace tidewell {

using TextStyle::Level;

MessageCard::MessageCard(const QString& title, Lucide icon, const QColor& tint, QWidget* parent)
    : CardBackground(QColor(), 10, parent) {
    icon_ = new LucideIcon(icon, this);
    icon_->setFixedSize(14, 14);
    icon_->setColor(tint);

    // Engine and file texts hold words longer than any window (a digest, a path, a line of
    // output): they wrap inside the word rather than widen the card past the screen.
    title_ = new WrappingLabel(this);
    title_->setText(shownTitle(title));
    title_->setFont(TextStyle::callout());
    title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QPalette titlePalette = title_->palette();
    titlePalette.setColor(QPalette::WindowText, tint);
    title_->setPalette(titlePalette);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    layout->addWidget(title_, 1, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    refreshColours();
}

QString MessageCard::shownTitle(const QString& title) {
    // No UTF-16 unit takes more than three bytes: a title this short is shown whole.
    if (static_cast<std::size_t>(title.size()) * 3 <= ShownText::messageBytes) {
        return title;
    }
    return QString::fromStdString(ShownText::message(title.toStdString()));
}

void MessageCard::setTitle(const QString& title) {
    title_->setText(shownTitle(title));
}

void MessageCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        refreshColours();
    }
    CardBackground::changeEvent(event);
}

void MessageCard::refreshColours() {
    const QColor quaternary = TextStyle::foreground(this, Level::quaternary);
    setFill(TextStyle::withOpacity(quaternary, quaternary.alphaF() * 0.45));
}

} // namespace tidewell
