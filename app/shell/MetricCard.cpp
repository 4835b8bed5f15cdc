#include "MetricCard.h"

#include "ElidedLabel.h"
#include "LucideIcon.h"
#include "TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tidewell {

using TextStyle::Level;

MetricCard::MetricCard(const QString& title, const QString& value, Lucide icon, const QColor& tint,
                       QWidget* parent)
    : CardBackground(QColor(), 12, parent) {
    auto* tile = new CardBackground(TextStyle::withOpacity(tint, tint.alphaF() * 0.12), 9, this);
    tile->setFixedSize(32, 32);
    icon_ = new LucideIcon(icon, tile);
    icon_->setColor(tint);
    icon_->setFixedSize(18, 18);
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(icon_, 0, Qt::AlignCenter);

    value_ = new ElidedLabel(value, Qt::ElideRight, this);
    QFont valueFont = TextStyle::title3();
    valueFont.setWeight(QFont::DemiBold);
    value_->setFont(valueFont);
    value_->setMinimumScaleFactor(0.7);

    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setText(title);
    title_->setFont(TextStyle::caption());

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(value_);
    texts->addWidget(title_);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    layout->addWidget(tile, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refreshColours();
}

void MetricCard::setValue(const QString& value) {
    value_->setText(value);
}

void MetricCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        refreshColours();
    }
    CardBackground::changeEvent(event);
}

void MetricCard::refreshColours() {
    setFill(TextStyle::withOpacity(TextStyle::foreground(this, Level::quaternary),
                                   TextStyle::foreground(this, Level::quaternary).alphaF() * 0.45));
    value_->setColor(TextStyle::foreground(this, Level::primary));
    QPalette titlePalette = title_->palette();
    titlePalette.setColor(QPalette::WindowText, TextStyle::foreground(this, Level::secondary));
    title_->setPalette(titlePalette);
}

} // namespace tidewell
