#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tidewell {

class ElidedLabel;
class FileChooser;

// Asks for a stack's name and folder. The two fields belong to the screen that opens the sheet
// (they outlive it); the sheet writes them as the user edits and hands over with `onCreate`.
class NewStackSheet : public QDialog {
    Q_OBJECT

public:
    NewStackSheet(QString* name, std::optional<std::filesystem::path>* directory,
                  FileChooser& chooser, std::function<void()> onCreate, QWidget* parent = nullptr);

    // The name, trimmed, is not empty and a folder is chosen.
    bool isValid() const;
    // Calls `onCreate` when the form is valid; closes nothing itself.
    void submit();
    // Asks for a folder; the answer, none included, replaces the chosen one.
    void pickDirectory();

    QLineEdit* nameField() const { return nameField_; }
    ElidedLabel* directoryLabel() const { return directoryLabel_; }
    QPushButton* chooseButton() const { return choose_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The prominent button: a white title on the accent.
    QAbstractButton* createButton() const { return create_; }

private:
    void refresh();

    QString* name_;
    std::optional<std::filesystem::path>* directory_;
    FileChooser& chooser_;
    std::function<void()> onCreate_;
    QLineEdit* nameField_;
    ElidedLabel* directoryLabel_;
    QPushButton* choose_;
    QPushButton* cancel_;
    QAbstractButton* create_;
};

} // namespace tidewell
