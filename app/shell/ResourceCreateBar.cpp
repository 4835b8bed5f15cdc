#include "ResourceCreateBar.h"

#include "AppTheme.h"
#include "BusyIndicator.h"
#include "LucideBundle.h"
#include "TextStyle.h"
#include "core/support/Text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace tidewell {

ResourceCreateBar::ResourceCreateBar(const QString& placeholder, const QString& actionTitle,
                                     Lucide icon, bool isBusy, bool isEnabled,
                                     std::function<void(const QString&)> action, QWidget* parent)
    : QWidget(parent), actionTitle_(actionTitle), icon_(icon), isBusy_(isBusy),
      isEnabled_(isEnabled), action_(std::move(action)) {
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(placeholder);
    field_->setFont(TextStyle::monospaced(TextStyle::callout().pixelSize()));
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::textChanged, this, &ResourceCreateBar::refresh);

    // The prominent style: the accent fill with white text. Disabled, it fades towards the
    // window (the toolkit's own style drew it paler, so brighter than enabled on a dark one).
    button_ = new QPushButton(this);
    button_->setAutoDefault(false);
    button_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #0a84ff; color: white; border: none; border-radius: 6px;"
        " padding: 4px 12px; }"
        "QPushButton:pressed { background: #0a72e0; }"
        "QPushButton:disabled { background: rgba(10, 132, 255, 80); color: rgba(255, 255, 255, "
        "140); }"));
    button_->setIconSize(QSize(12, 12));
    connect(button_, &QPushButton::clicked, this, &ResourceCreateBar::submit);

    busy_ = new BusyIndicator(button_);
    QPalette busyPalette = busy_->palette();
    busyPalette.setColor(QPalette::WindowText, Qt::white);
    busy_->setPalette(busyPalette);

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("refusalNotice"));
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWordWrap(true);
    notice_->setFont(TextStyle::system(11));
    notice_->hide();
    connect(field_, &QLineEdit::textChanged, notice_, &QWidget::hide);
    AppTheme::bind(notice_, [this](const AppTheme& theme) {
        TextStyle::setTextColour(notice_, theme.textPrimary);
    });

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(field_, 1, Qt::AlignVCenter);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(6);
    layout->addLayout(row);
    layout->addWidget(notice_);
    refresh();
}

void ResourceCreateBar::setBusy(bool isBusy) {
    isBusy_ = isBusy;
    refresh();
}

void ResourceCreateBar::setActionEnabled(bool isEnabled) {
    isEnabled_ = isEnabled;
    refresh();
}

void ResourceCreateBar::setRefusal(std::optional<QString> why) {
    refusal_ = std::move(why);
    if (!refusal_) {
        notice_->hide();
    }
}

void ResourceCreateBar::focusField() {
    field_->setFocus(Qt::OtherFocusReason);
}

QString ResourceCreateBar::text() const {
    return field_->text();
}

void ResourceCreateBar::setText(const QString& text) {
    field_->setText(text);
}

void ResourceCreateBar::submit() {
    const QString trimmed =
        QString::fromStdString(text::trimWhitespaceAndNewlines(field_->text().toStdString()));
    if (trimmed.isEmpty()) {
        return;
    }
    if (refusal_) {
        // The model would drop the text without a word: keep it, and say why.
        notice_->setText(*refusal_);
        notice_->show();
        return;
    }
    // The action may delete this bar (its screen rebuilt when the model turns busy): empty the
    // field first and run a copy of the action last, touching nothing afterwards.
    const std::function<void(const QString&)> action = action_;
    field_->clear();
    action(trimmed);
}

bool ResourceCreateBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Handled here, not through the field's own Return handling: the field goes on
                // using itself after announcing Return, and the action may have deleted it.
                submit();
                return true;
            }
        } else if (event->type() == QEvent::FocusIn) {
            emit fieldFocusChanged(true);
        } else if (event->type() == QEvent::FocusOut) {
            emit fieldFocusChanged(false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ResourceCreateBar::refresh() {
    const bool blank = text::trimWhitespace(field_->text().toStdString()).empty();
    button_->setEnabled(isEnabled_ && !isBusy_ && !blank);

    // Both labels size the button alike, so it keeps its width while busy.
    QPixmap iconImage(QSize(12, 12) * devicePixelRatioF());
    iconImage.setDevicePixelRatio(devicePixelRatioF());
    iconImage.fill(Qt::transparent);
    {
        QPainter painter(&iconImage);
        LucideBundle::of(this)->templateImage(icon_).draw(painter, QRectF(0, 0, 12, 12), Qt::white);
    }
    button_->setText(actionTitle_);
    button_->setIcon(QIcon(iconImage));
    button_->setMinimumWidth(button_->sizeHint().width());
    if (isBusy_) {
        button_->setText(QString());
        button_->setIcon(QIcon());
    }
    busy_->setVisible(isBusy_);
    busy_->move((button_->minimumWidth() - busy_->width()) / 2,
                (button_->sizeHint().height() - busy_->height()) / 2);
}

} // namespace tidewell
