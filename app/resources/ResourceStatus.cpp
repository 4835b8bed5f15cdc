#include "ResourceStatus.h"

#include "ResourceBody.h"
#include "app/shell/MessageCard.h"
#include "app/shell/TextStyle.h"
#include "app/state/RuntimeViewModel.h"

#include <QEvent>
#include <QVBoxLayout>

namespace tidewell {

StatusCard::StatusCard(std::function<std::optional<std::string>()> message, QWidget* parent)
    : QWidget(parent), message_(std::move(message)) {
    card_ = new MessageCard(QString(), Lucide::info, QColor(), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 8, 24, 0);
    layout->setSpacing(0);
    layout->addWidget(card_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tintMessageCard(card_, TextStyle::foreground(this, TextStyle::Level::secondary));
    refresh();
}

void StatusCard::refresh() {
    const std::optional<std::string> message = message_();
    if (message) {
        card_->setTitle(QString::fromStdString(*message));
    }
    // A card without a parent yet is not shown, or it would open as a window of its own.
    if (parentWidget() != nullptr) {
        setVisible(message.has_value());
    }
}

void StatusCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        tintMessageCard(card_, TextStyle::foreground(this, TextStyle::Level::secondary));
    }
    QWidget::changeEvent(event);
}

ResourceStatus::ResourceStatus(RuntimeViewModel& model, QWidget* parent)
    : StatusCard([&model] { return model.resourceMessage(); }, parent) {
    connect(&model, &RuntimeViewModel::resourceMessageChanged, this, &StatusCard::refresh);
}

} // namespace tidewell
