#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace tidewell {

class ElidedLabel;
class RuntimeViewModel;

// The sheet over the window that shows one container's logs; it keeps nothing of its own:
// closing it by any means clears the model's logs and their container's name.
class ContainerLogsSheet : public QDialog {
    Q_OBJECT

public:
    explicit ContainerLogsSheet(RuntimeViewModel& model, QWidget* parent = nullptr);

    QString title() const;
    QPlainTextEdit* text() const { return text_; }
    ElidedLabel* titleLabel() const { return title_; }

    // Shows the model's current logs and name.
    void refresh();

private:
    RuntimeViewModel& model_;
    ElidedLabel* title_;
    QPlainTextEdit* text_;
};

} // namespace tidewell
