#include "InspectorHeader.h"

#include "app/shell/AppTheme.h"
#include "app/shell/CardBackground.h"
#include "app/shell/ElidedLabel.h"
#include "app/shell/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tidewell {

InspectorHeader::InspectorHeader(const QString& title, const QString& subtitle,
                                 const std::optional<QString>& pill, QList<QWidget*> actions,
                                 QWidget* parent)
    : QWidget(parent) {
    title_ = new ElidedLabel(title, Qt::ElideRight, this);
    title_->setFont(TextStyle::system(17, TextStyle::Weight::semibold));

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(9);
    titleRow->addWidget(title_, 1, Qt::AlignBaseline);
    CardBackground* capsule = nullptr;
    if (pill) {
        capsule = new CardBackground(QColor::fromRgbF(1, 1, 1, 0.08), 5, this);
        pill_ = new QLabel(capsule);
        pill_->setTextFormat(Qt::PlainText);
        pill_->setText(*pill);
        pill_->setFont(TextStyle::system(11, TextStyle::Weight::medium));
        auto* capsuleLayout = new QHBoxLayout(capsule);
        capsuleLayout->setContentsMargins(8, 2, 8, 2);
        capsuleLayout->addWidget(pill_);
        capsule->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        titleRow->addWidget(capsule, 0, Qt::AlignVCenter);
    }

    subtitle_ = new ElidedLabel(subtitle, Qt::ElideMiddle, this);
    subtitle_->setFont(TextStyle::monospaced(11));

    auto* actionRow = new QHBoxLayout;
    actionRow->setContentsMargins(0, 12, 0, 0);
    actionRow->setSpacing(6);
    for (QWidget* action : actions) {
        action->setParent(this);
        actionRow->addWidget(action, 0, Qt::AlignVCenter);
    }
    actionRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 15, 16, 8);
    layout->setSpacing(0);
    layout->addLayout(titleRow);
    layout->addSpacing(5);
    layout->addWidget(subtitle_);
    layout->addLayout(actionRow);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    AppTheme::bind(this, [this](const AppTheme& theme) {
        title_->setColor(theme.textPrimary);
        subtitle_->setColor(theme.textSecondary);
        if (pill_ != nullptr) {
            QPalette palette = pill_->palette();
            palette.setColor(QPalette::WindowText, theme.textSecondary);
            pill_->setPalette(palette);
        }
    });
}

} // namespace tidewell
