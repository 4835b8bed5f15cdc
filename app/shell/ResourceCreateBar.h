#pragma once

#include "Lucide.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tidewell {

class BusyIndicator;

// A text field with its action button, for pulling an image or creating a volume or network.
// Submitting hands the text, trimmed, to the action and empties the field; an empty text does
// nothing. While the caller has said why the text would be refused, Return keeps the text and
// shows that reason under the field instead: what was typed is not lost without a word.
class ResourceCreateBar : public QWidget {
    Q_OBJECT

public:
    ResourceCreateBar(const QString& placeholder, const QString& actionTitle, Lucide icon,
                      bool isBusy, bool isEnabled, std::function<void(const QString&)> action,
                      QWidget* parent = nullptr);

    void setBusy(bool isBusy);
    void setActionEnabled(bool isEnabled);
    // Why a submitted text would be refused now (the runtime is down, another action runs);
    // none when it would be taken.
    void setRefusal(std::optional<QString> why);

    // Puts the cursor into the field (the caller's focus request).
    void focusField();

    QString text() const;
    void setText(const QString& text);
    void submit();

    QLineEdit* createField() const { return field_; }
    QPushButton* actionButton() const { return button_; }
    BusyIndicator* busyIndicator() const { return busy_; }
    QLabel* refusalNotice() const { return notice_; }

signals:
    // The field gained or lost the keyboard focus (the caller's focus state).
    void fieldFocusChanged(bool focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QString actionTitle_;
    Lucide icon_;
    bool isBusy_;
    bool isEnabled_;
    std::function<void(const QString&)> action_;
    QLineEdit* field_;
    QPushButton* button_;
    BusyIndicator* busy_;
    std::optional<QString> refusal_;
    QLabel* notice_;
};

} // namespace tidewell
