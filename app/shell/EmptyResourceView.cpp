#include "EmptyResourceView.h"

#include "BusyIndicator.h"
#include "LucideIcon.h"
#include "TextStyle.h"
#include "WrappingLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tidewell {

using TextStyle::Level;

EmptyResourceView::EmptyResourceView(const QString& title, const QString& description, Lucide icon,
                                     QWidget* parent)
    : QWidget(parent) {
    icon_ = new LucideIcon(icon, this);
    icon_->setFixedSize(28, 28);
    progress_ = new BusyIndicator(this);
    progress_->setFixedSize(28, 28);
    progress_->hide();

    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setText(title);
    QFont titleFont = TextStyle::title3();
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    title_->setAlignment(Qt::AlignHCenter);

    // A search text pasted from an id or a digest is one long word: it breaks inside the word
    // rather than losing both ends at the edges of the 420 points.
    description_ = new WrappingLabel(this);
    description_->setText(description);
    description_->setFont(TextStyle::callout());
    description_->setAlignment(Qt::AlignHCenter);
    description_->setMaximumWidth(420);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(10);
    layout->addWidget(icon_, 0, Qt::AlignHCenter);
    layout->addWidget(progress_, 0, Qt::AlignHCenter);
    layout->addWidget(title_, 0, Qt::AlignHCenter);
    // Centred by stretches rather than by alignment, so the wrapped text gets its full height.
    auto* descriptionRow = new QHBoxLayout;
    descriptionRow->addStretch(1);
    descriptionRow->addWidget(description_, 100);
    descriptionRow->addStretch(1);
    layout->addLayout(descriptionRow);
    refreshColours();
}

void EmptyResourceView::setLoading(bool loading) {
    if (loading == loading_) {
        return;
    }
    loading_ = loading;
    icon_->setVisible(!loading);
    progress_->setVisible(loading);
}

void EmptyResourceView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        refreshColours();
    }
    QWidget::changeEvent(event);
}

void EmptyResourceView::refreshColours() {
    const QColor secondary = TextStyle::foreground(this, Level::secondary);
    icon_->setColor(secondary);
    QPalette progressPalette = progress_->palette();
    progressPalette.setColor(QPalette::WindowText, secondary);
    progress_->setPalette(progressPalette);
    QPalette descriptionPalette = description_->palette();
    descriptionPalette.setColor(QPalette::WindowText, secondary);
    description_->setPalette(descriptionPalette);
}

} // namespace tidewell
