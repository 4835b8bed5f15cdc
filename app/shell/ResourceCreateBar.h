#pragma once

#include "Lucide.h"

#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;

namespace tidewell {

class BusyIndicator;

// A text field with its action button, for pulling an image or creating a volume or network.
// Return in the field submits whatever the flags say; only the button obeys them. Submitting
// hands the text, trimmed, to the action and empties the field; an empty text does nothing.
class ResourceCreateBar : public QWidget {
    Q_OBJECT

public:
    ResourceCreateBar(const QString& placeholder, const QString& actionTitle, Lucide icon,
                      bool isBusy, bool isEnabled, std::function<void(const QString&)> action,
                      QWidget* parent = nullptr);

    void setBusy(bool isBusy);
    void setActionEnabled(bool isEnabled);

    // Puts the cursor into the field (the caller's focus request).
    void focusField();

    QString text() const;
    void setText(const QString& text);
    void submit();

    QLineEdit* createField() const { return field_; }
    QPushButton* actionButton() const { return button_; }
    BusyIndicator* busyIndicator() const { return busy_; }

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
};

} // namespace tidewell
