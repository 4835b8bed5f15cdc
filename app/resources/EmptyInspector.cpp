#include "EmptyInspector.h"

#include "app/shell/AppTheme.h"
#include "app/shell/TextStyle.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tidewell {

EmptyInspector::EmptyInspector(QWidget* parent) : QWidget(parent) {
    label_ = new QLabel(QStringLiteral("No Selection"), this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(TextStyle::system(13));
    label_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    AppTheme::bind(this, [this](const AppTheme& theme) {
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, theme.textSecondary);
        label_->setPalette(palette);
        update();
    });
}

void EmptyInspector::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::of(this).windowBackground);
}

} // namespace tidewell
