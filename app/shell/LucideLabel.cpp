#include "LucideLabel.h"

#include "LucideIcon.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tidewell {

LucideLabel::LucideLabel(const QString& title, Lucide icon, QWidget* parent)
    : QWidget(parent), icon_(new LucideIcon(icon, this)), title_(new QLabel(this)) {
    icon_->setFixedSize(13, 13);
    title_->setTextFormat(Qt::PlainText);
    title_->setText(title);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    layout->addWidget(title_, 1, Qt::AlignVCenter);
}

QString LucideLabel::title() const {
    return title_->text();
}

} // namespace tidewell
