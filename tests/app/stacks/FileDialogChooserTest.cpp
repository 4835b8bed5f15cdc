#include "app/stacks/FileDialogChooser.h"

#include "tests/app/support/EventLoop.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <QWidget>
#include <fstream>
#include <gtest/gtest.h>

namespace tidewell::test {
namespace {

// The program's panels open without a nested loop, in the home folder (a mount's in the
// stack's folder) whatever the working folder, and deliver their answer to the callback.
TEST(FileDialogChooserTest, PanelsOpenModallyAndAnswerThroughTheCallback) {
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    std::ofstream(root / "compose.yaml") << "services: {}\n";
    std::filesystem::create_directories(root / "home");
    std::filesystem::create_directories(root / "started-here");
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString((root / "home").string()));
    const auto working = std::filesystem::current_path();
    std::filesystem::current_path(root / "started-here");
    struct Restore {
        QByteArray home;
        std::filesystem::path working;
        ~Restore() {
            qputenv("HOME", home);
            std::filesystem::current_path(working);
        }
    } restore{home, working};
    QWidget window;
    FileDialogChooser chooser;

    struct Case {
        std::function<void(FileChooser::Choice)> open;
        QFileDialog::FileMode mode;
        QString accept;
        std::filesystem::path opensIn;
        std::filesystem::path pick;
    };
    const std::vector<Case> cases = {
        {[&](auto choice) { chooser.chooseComposeFile(&window, choice); },
         QFileDialog::ExistingFile, "Add", root / "home", root / "compose.yaml"},
        {[&](auto choice) { chooser.chooseFolder(&window, choice); }, QFileDialog::Directory,
         "Choose", root / "home", root},
        {[&](auto choice) {
             chooser.chooseMountSource(&window, FileChooser::MountKind::file, root, choice);
         },
         QFileDialog::ExistingFile, "", root, root / "compose.yaml"},
    };
    for (const auto& c : cases) {
        for (const bool confirm : {false, true}) {
            int answers = 0;
            std::optional<std::filesystem::path> answer;
            c.open([&](std::optional<std::filesystem::path> path) {
                ++answers;
                answer = std::move(path);
            });
            auto* dialog = window.findChild<QFileDialog*>();
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
            EXPECT_EQ(dialog->fileMode(), c.mode);
            EXPECT_EQ(std::filesystem::path(dialog->directory().absolutePath().toStdString()),
                      c.opensIn);
            if (!c.accept.isEmpty()) {
                EXPECT_EQ(dialog->labelText(QFileDialog::Accept), c.accept);
            }
            if (confirm) {
                dialog->setDirectory(QString::fromStdString(c.pick.parent_path().string()));
                dialog->selectFile(QString::fromStdString(c.pick.string()));
                static_cast<QDialog*>(dialog)->accept();
            } else {
                dialog->reject();
            }
            drainEvents();
            EXPECT_EQ(answers, 1);
            EXPECT_EQ(answer.has_value(), confirm);
            if (confirm && answer) {
                EXPECT_EQ(std::filesystem::weakly_canonical(*answer),
                          std::filesystem::weakly_canonical(c.pick));
            }
            EXPECT_EQ(window.findChild<QFileDialog*>(), nullptr) << "the panel is deleted";
        }
    }
}

} // namespace
} // namespace tidewell::test
