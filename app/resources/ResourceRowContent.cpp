#include "ResourceRowContent.h"

#include "ResourceAvatar.h"
#include "app/shell/AppTheme.h"
#include "app/shell/ElidedLabel.h"
#include "app/shell/TextStyle.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tidewell {

ResourceRowContent::ResourceRowContent(const QString& monogram, const Style& style, QWidget* parent)
    : QWidget(parent), monogram_(monogram) {
    avatar_ = new ResourceAvatar(monogram, style.tint, true, this);
    avatar_->setFixedSize(27, 27);
    title_ = new ElidedLabel(QString(), Qt::ElideRight, this);
    title_->setFont(TextStyle::monospaced(13, TextStyle::Weight::medium));
    detail_ = new ElidedLabel(QString(), style.detailElide, this);
    detail_->setFont(style.detailFont);

    auto* lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(title_);
    lines->addWidget(detail_);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);
    layout->addWidget(avatar_, 0, Qt::AlignVCenter);
    layout->addLayout(lines, 1);
    if (style.hasTrailing) {
        // Shown whole: a driver name is short, and it is what tells the rows apart.
        trailing_ = new ElidedLabel(QString(), Qt::ElideRight, this);
        trailing_->setFont(TextStyle::system(11));
        trailing_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        trailing_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        layout->addSpacing(8);
        layout->addWidget(trailing_, 0, Qt::AlignVCenter);
    }
    AppTheme::bind(this, [this](const AppTheme&) { applyColours(); });
}

void ResourceRowContent::setTexts(const QString& title, const QString& detail,
                                  const QString& trailing) {
    if (title_->text() != title) {
        title_->setText(title);
    }
    if (detail_->text() != detail) {
        detail_->setText(detail);
    }
    if (trailing_ != nullptr && trailing_->text() != trailing) {
        trailing_->setText(trailing);
        trailing_->setMinimumWidth(trailing_->sizeHint().width());
    }
}

void ResourceRowContent::setSelected(bool selected) {
    if (selected_ == selected) {
        return;
    }
    selected_ = selected;
    applyColours();
}

QSize ResourceRowContent::sizeHint() const {
    return {4000, QWidget::sizeHint().height()};
}

void ResourceRowContent::applyColours() {
    const AppTheme theme = AppTheme::of(this);
    const QColor secondary =
        selected_ ? TextStyle::withOpacity(Qt::white, 0.78) : theme.textSecondary;
    title_->setColor(selected_ ? QColor(Qt::white) : theme.textPrimary);
    detail_->setColor(secondary);
    avatar_->setSelected(selected_);
    if (trailing_ != nullptr) {
        trailing_->setColor(secondary);
    }
}

} // namespace tidewell
