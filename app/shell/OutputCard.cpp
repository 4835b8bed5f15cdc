#include "OutputCard.h"

#include "TextStyle.h"
#include "WrappingTextView.h"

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

    output_ = new WrappingTextView(mostOutputHeight, this);
    output_->setText(output);
    output_->setFont(TextStyle::monospaced(TextStyle::callout().pixelSize()));
    output_->setPadding(0);
    output_->setWhiteOnBlack();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(8);
    layout->addWidget(title_);
    layout->addWidget(output_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void OutputCard::setOutput(const QString& output) {
    output_->setText(output);
}

} // namespace tidewell
