#include "ContainerLogsSheet.h"

#include "ElidedLabel.h"
#include "TextStyle.h"
#include "app/state/RuntimeViewModel.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

namespace tidewell {

ContainerLogsSheet::ContainerLogsSheet(RuntimeViewModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle(QStringLiteral("Logs"));
    setMinimumSize(720, 460);
    setWindowModality(Qt::WindowModal);

    // A long container name is cut at its end: the title never pushes Close out of the sheet.
    title_ = new ElidedLabel(QString(), Qt::ElideRight, this);
    title_->setFont(TextStyle::system(13, TextStyle::Weight::semibold));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setAutoDefault(false);
    // Escape closes a dialog (reject), which comes to the same as Close.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFont(TextStyle::monospaced(12));
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Every line reads left to right like the window around it, whatever script it starts with:
    // a line that starts in Arabic or Hebrew would otherwise sit at the right edge.
    QTextOption option = text_->document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    text_->document()->setDefaultTextOption(option);
    text_->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { background: rgba(0, 0, 0, 224); color: white; border-radius: 10px;"
        " padding: 12px; }"));

    auto* header = new QHBoxLayout;
    header->addWidget(title_, 1);
    header->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addLayout(header);
    layout->addWidget(text_, 1);

    connect(this, &QDialog::finished, &model_, [model = &model_] {
        model->setLogs(std::nullopt);
        model->setLogsContainerName(std::nullopt);
    });
    refresh();
}

QString ContainerLogsSheet::title() const {
    const auto& name = model_.logsContainerName();
    return name ? QStringLiteral("Logs · ") + QString::fromStdString(*name)
                : QStringLiteral("Logs");
}

void ContainerLogsSheet::refresh() {
    title_->setText(title());
    const QString logs = QString::fromStdString(model_.logs().value_or(std::string()));
    if (text_->toPlainText() != logs) {
        text_->setPlainText(logs);
    }
}

} // namespace tidewell
