#pragma once

#include "FileChooser.h"

namespace tidewell {

// The chooser of the program: a window-modal file dialog opened with open(), deleted when it
// closes.
class FileDialogChooser final : public FileChooser {
public:
    void chooseComposeFile(QWidget* parent, Choice choice) override;
    void chooseFolder(QWidget* parent, Choice choice) override;
    void chooseMountSource(QWidget* parent, MountKind kind, const std::filesystem::path& folder,
                           Choice choice) override;
};

} // namespace tidewell
