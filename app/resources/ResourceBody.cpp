#include "ResourceBody.h"

#include "ResourceSplitPane.h"
#include "app/shell/AppTheme.h"
#include "app/shell/EmptyResourceView.h"
#include "app/shell/LucideIcon.h"
#include "app/shell/MessageCard.h"

#include <QEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tidewell {

QColor systemOrange(const QWidget* widget) {
    return AppTheme::of(widget) == AppTheme::light() ? QColor(255, 149, 0) : QColor(255, 159, 10);
}

void tintMessageCard(MessageCard* card, const QColor& tint) {
    card->iconView()->setColor(tint);
    QPalette palette = card->titleLabel()->palette();
    palette.setColor(QPalette::WindowText, tint);
    card->titleLabel()->setPalette(palette);
}

ResourceBody::ResourceBody(QWidget* list, QWidget* inspector, Lucide emptyIcon, QWidget* parent)
    : QWidget(parent) {
    errorPage_ = new QWidget(this);
    errorCard_ = new MessageCard(QString(), Lucide::triangleAlert, QColor(), errorPage_);
    auto* errorLayout = new QVBoxLayout(errorPage_);
    errorLayout->setContentsMargins(24, 0, 24, 0);
    errorLayout->setSpacing(0);
    errorLayout->addWidget(errorCard_);
    errorLayout->addStretch(1);

    pane_ = new ResourceSplitPane(list, inspector, this);
    // The empty state at its natural height, centred in all the room the list would take.
    emptyPage_ = new QWidget(this);
    empty_ = new EmptyResourceView(QString(), QString(), emptyIcon, emptyPage_);
    empty_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* emptyLayout = new QVBoxLayout(emptyPage_);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(empty_);
    emptyLayout->addStretch(1);

    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(errorPage_);
    stack_->addWidget(pane_);
    stack_->addWidget(emptyPage_);
    stack_->setCurrentWidget(emptyPage_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    AppTheme::bind(this,
                   [this](const AppTheme&) { tintMessageCard(errorCard_, systemOrange(this)); });
}

void ResourceBody::showError(const QString& message) {
    errorCard_->setTitle(message);
    showPage(Shown::error);
}

void ResourceBody::showList() {
    showPage(Shown::list);
}

void ResourceBody::showEmpty(const QString& title, const QString& description) {
    if (empty_->titleLabel()->text() != title) {
        empty_->titleLabel()->setText(title);
    }
    if (empty_->descriptionLabel()->text() != description) {
        empty_->descriptionLabel()->setText(description);
    }
    showPage(Shown::empty);
}

void ResourceBody::showPage(Shown shown) {
    shown_ = shown;
    QWidget* page = shown == Shown::error  ? errorPage_
                    : shown == Shown::list ? static_cast<QWidget*>(pane_)
                                           : emptyPage_;
    if (stack_->currentWidget() != page) {
        stack_->setCurrentWidget(page);
    }
}

void ResourceBody::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        tintMessageCard(errorCard_, systemOrange(this));
    }
    QWidget::changeEvent(event);
}

} // namespace tidewell
