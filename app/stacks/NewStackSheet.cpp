#include "NewStackSheet.h"

#include "FileChooser.h"
#include "StackStyle.h"
#include "app/resources/InspectorAction.h"
#include "app/shell/AppTheme.h"
#include "app/shell/ElidedLabel.h"
#include "app/shell/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tidewell {

NewStackSheet::NewStackSheet(QString* name, std::optional<std::filesystem::path>* directory,
                             FileChooser& chooser, std::function<void()> onCreate, QWidget* parent)
    : QDialog(parent), name_(name), directory_(directory), chooser_(chooser),
      onCreate_(std::move(onCreate)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("New Stack"));
    setFixedWidth(460);

    auto* title = TextStyle::plainLabel(QStringLiteral("New Stack"),
                                        TextStyle::system(13, TextStyle::Weight::semibold), this);
    auto* nameCaption = TextStyle::plainLabel(QStringLiteral("Name"), TextStyle::caption(), this);
    nameField_ = new QLineEdit(*name_, this);
    nameField_->setPlaceholderText(QStringLiteral("my-stack"));
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        *name_ = text;
        refresh();
    });
    connect(nameField_, &QLineEdit::returnPressed, this, [this] { submit(); });

    auto* directoryCaption =
        TextStyle::plainLabel(QStringLiteral("Directory"), TextStyle::caption(), this);
    directoryLabel_ = new ElidedLabel(QString(), Qt::ElideMiddle, this);
    directoryLabel_->setFont(TextStyle::monospaced(11));
    choose_ = new QPushButton(QStringLiteral("Choose\u2026"), this);
    choose_->setAutoDefault(false);
    connect(choose_, &QPushButton::clicked, this, [this] { pickDirectory(); });

    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAutoDefault(false);
    cancel_->setShortcut(QKeySequence::Cancel);
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    // Return reaches submit() through the name field only: this button is never the default.
    create_ = new InspectorAction(
        QStringLiteral("Create"), true, false, [this] { submit(); }, this);
    create_->setFixedHeight(26);

    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(4);
    nameBlock->addWidget(nameCaption);
    nameBlock->addWidget(nameField_);

    auto* directoryRow = new QHBoxLayout;
    directoryRow->addWidget(directoryLabel_, 1);
    directoryRow->addWidget(choose_);
    auto* directoryBlock = new QVBoxLayout;
    directoryBlock->setSpacing(4);
    directoryBlock->addWidget(directoryCaption);
    directoryBlock->addLayout(directoryRow);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(create_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(title);
    layout->addLayout(nameBlock);
    layout->addLayout(directoryBlock);
    layout->addLayout(buttons);

    AppTheme::bind(this, [this, nameCaption, directoryCaption](const AppTheme& theme) {
        for (QLabel* caption : {nameCaption, directoryCaption}) {
            QPalette palette = caption->palette();
            palette.setColor(QPalette::WindowText, theme.textSecondary);
            caption->setPalette(palette);
        }
        directoryLabel_->setColor(theme.textSecondary);
    });
    refresh();
}

bool NewStackSheet::isValid() const {
    return !name_->trimmed().isEmpty() && directory_->has_value();
}

void NewStackSheet::submit() {
    if (isValid()) {
        onCreate_();
    }
}

void NewStackSheet::pickDirectory() {
    QPointer<NewStackSheet> self(this);
    chooser_.chooseFolder(this, [self](std::optional<std::filesystem::path> folder) {
        if (!self) {
            return;
        }
        *self->directory_ = std::move(folder);
        self->refresh();
    });
}

void NewStackSheet::refresh() {
    directoryLabel_->setText(*directory_ ? StackStyle::pathText(**directory_)
                                         : QStringLiteral("No directory chosen"));
    create_->setEnabled(isValid());
}

} // namespace tidewell
