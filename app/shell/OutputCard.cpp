#include "OutputCard.h"

#include "TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tidewell {

OutputCard::OutputCard(const QString& title, const QString& output, QWidget* parent)
    : CardBackground(QColor::fromRgbF(0, 0, 0, 0.88), 10, parent) {
    // White foreground whatever the appearance: the card is always dark.
    QPalette white = palette();
    white.setColor(QPalette::WindowText, Qt::white);
    white.setColor(QPalette::Text, Qt::white);
    setPalette(white);

    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setText(title);
    QFont titleFont = TextStyle::caption();
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    QPalette titlePalette = white;
    titlePalette.setColor(QPalette::WindowText,
                          TextStyle::foreground(this, TextStyle::Level::secondary));
    title_->setPalette(titlePalette);

    output_ = new QLabel(this);
    output_->setTextFormat(Qt::PlainText);
    output_->setText(output);
    QFont outputFont = TextStyle::monospaced(TextStyle::callout().pixelSize());
    output_->setFont(outputFont);
    output_->setWordWrap(true);
    output_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    output_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    output_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TextStyle::keepLinesLeftToRight(output_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);
    layout->addWidget(title_);
    layout->addWidget(output_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void OutputCard::setOutput(const QString& output) {
    output_->setText(output);
    TextStyle::keepLinesLeftToRight(output_);
}

} // namespace tidewell
