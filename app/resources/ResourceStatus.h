#pragma once

#include "app/shell/Lucide.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

namespace tidewell {

class MessageCard;
class RuntimeViewModel;

// A model message as a card under a screen's list: hidden while there is no message; the info
// icon and the secondary text colour; 24 of padding left and right and 8 above.
class StatusCard : public QWidget {
    Q_OBJECT

public:
    explicit StatusCard(std::function<std::optional<std::string>()> message,
                        QWidget* parent = nullptr);

    // Reads the message again.
    void refresh();
    MessageCard* card() const { return card_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    std::function<std::optional<std::string>()> message_;
    MessageCard* card_;
};

// The card of the model's resource message, under the volumes, networks and images lists.
class ResourceStatus : public StatusCard {
    Q_OBJECT

public:
    explicit ResourceStatus(RuntimeViewModel& model, QWidget* parent = nullptr);
};

} // namespace tidewell
