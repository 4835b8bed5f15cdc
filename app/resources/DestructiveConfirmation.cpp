#include "DestructiveConfirmation.h"

#include "app/shell/AppTheme.h"
#include "app/shell/TextStyle.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tidewell {

DestructiveConfirmation::DestructiveConfirmation(QWidget* view, const QString& title,
                                                 const QString& confirmTitle,
                                                 const QString& message,
                                                 std::function<void()> action)
    : QObject(view), view_(view), title_(title), confirmTitle_(confirmTitle), message_(message),
      action_(std::move(action)) {}

void DestructiveConfirmation::setPresented(bool presented) {
    if (presented == presented_) {
        return;
    }
    if (presented) {
        presented_ = true;
        present();
        emit presentedChanged(true);
    } else if (dialog_) {
        // Closing the dialog reports its dismissal, which clears the flag.
        dialog_->reject();
    } else {
        dismissed();
    }
}

void DestructiveConfirmation::present() {
    auto* dialog = new QDialog(view_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title_);

    auto* titleLabel = new QLabel(dialog);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setText(title_);
    titleLabel->setFont(TextStyle::system(13, TextStyle::Weight::semibold));
    titleLabel->setWordWrap(true);

    auto* messageLabel = new QLabel(dialog);
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setText(message_);
    messageLabel->setFont(TextStyle::system(12));
    messageLabel->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(dialog);
    auto* confirm = buttons->addButton(confirmTitle_, QDialogButtonBox::DestructiveRole);
    auto* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // Read as plain text: a "&" in a name is not a keyboard shortcut.
    confirm->setText(QString(confirmTitle_).replace(u'&', QStringLiteral("&&")));
    confirm->setAutoDefault(false);
    cancel->setDefault(true);
    QPalette destructive = confirm->palette();
    destructive.setColor(QPalette::ButtonText, AppTheme::of(view_).destructive);
    confirm->setPalette(destructive);

    connect(confirm, &QPushButton::clicked, dialog, [this, dialog] {
        // The action may delete the view that owns this confirmation and its dialog (a row
        // rebuilt because a busy marker changed), so the dialog is closed first and the action,
        // copied out of this object, runs last: nothing here is touched after it.
        const std::function<void()> action = action_;
        dialog->accept();
        if (action) {
            action();
        }
    });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(dialog, &QDialog::finished, this, [this] { dismissed(); });

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(8);
    layout->addWidget(titleLabel);
    layout->addWidget(messageLabel);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    dialog->setMinimumWidth(320);

    dialog_ = dialog;
    confirm_ = confirm;
    cancel_ = cancel;
    titleLabel_ = titleLabel;
    messageLabel_ = messageLabel;
    // open(), not exec(): the caller's event loop keeps running while the dialog is up.
    dialog->open();
}

void DestructiveConfirmation::dismissed() {
    dialog_ = nullptr;
    confirm_ = nullptr;
    cancel_ = nullptr;
    titleLabel_ = nullptr;
    messageLabel_ = nullptr;
    if (presented_) {
        presented_ = false;
        emit presentedChanged(false);
    }
}

DestructiveConfirmation* confirmDestructive(QWidget* view, const QString& title,
                                            const QString& confirmTitle, const QString& message,
                                            std::function<void()> action) {
    return new DestructiveConfirmation(view, title, confirmTitle, message, std::move(action));
}

} // namespace tidewell
