#pragma once

#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <functional>

namespace tidewell {

// The standard confirm-before-delete dialog attached to a view. The view owns the presented
// flag: setting it shows the dialog, window-modal over the view's window and without a nested
// event loop; the destructive button runs the action, "Cancel" does nothing else, and either
// button or dismissing the dialog clears the flag again.
class DestructiveConfirmation : public QObject {
    Q_OBJECT

public:
    DestructiveConfirmation(QWidget* view, const QString& title, const QString& confirmTitle,
                            const QString& message, std::function<void()> action);

    bool isPresented() const { return presented_; }
    void setPresented(bool presented);

    // The open dialog and its parts; none while the dialog is not shown.
    QDialog* dialog() const { return dialog_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* messageLabel() const { return messageLabel_; }

signals:
    void presentedChanged(bool presented);

private:
    void present();
    void dismissed();

    QWidget* view_;
    QString title_;
    QString confirmTitle_;
    QString message_;
    std::function<void()> action_;
    bool presented_ = false;
    QPointer<QDialog> dialog_;
    QPointer<QPushButton> confirm_;
    QPointer<QPushButton> cancel_;
    QPointer<QLabel> titleLabel_;
    QPointer<QLabel> messageLabel_;
};

// Attaches the confirmation to `view`; it lives as long as the view.
DestructiveConfirmation* confirmDestructive(QWidget* view, const QString& title,
                                            const QString& confirmTitle, const QString& message,
                                            std::function<void()> action);

} // namespace tidewell
