#include "FileDialogChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace tidewell {

namespace {

// Opens `dialog` and hands its one chosen path to `choice`, or none when it was cancelled.
void present(QFileDialog* dialog, FileChooser::Choice choice) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, choice](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty()) {
            choice(std::nullopt);
            return;
        }
        choice(std::filesystem::path(files.first().toStdString()));
    });
    dialog->open();
}

} // namespace

void FileDialogChooser::chooseComposeFile(QWidget* parent, Choice choice) {
    auto* dialog = new QFileDialog(parent, QString(), QDir::homePath());
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({QStringLiteral("Compose files (*.yml *.yaml)"),
                            QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    present(dialog, std::move(choice));
}

void FileDialogChooser::chooseFolder(QWidget* parent, Choice choice) {
    // The user's projects live under the home folder, not where the program was started from.
    auto* dialog = new QFileDialog(parent, QString(), QDir::homePath());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    present(dialog, std::move(choice));
}

void FileDialogChooser::chooseMountSource(QWidget* parent, MountKind kind,
                                          const std::filesystem::path& folder, Choice choice) {
    auto* dialog = new QFileDialog(parent, QStringLiteral("Choose a file or directory to mount."),
                                   QString::fromStdString(folder.string()));
    if (kind == MountKind::folder) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    present(dialog, std::move(choice));
}

} // namespace tidewell
