#pragma once

#include <filesystem>
#include <functional>
#include <optional>

class QWidget;

namespace tidewell {

// The open panels the stack screens ask the user with. A chooser shows its panel without
// blocking and delivers the choice later through the callback: the chosen path, or none when
// the user cancelled. The callback may never run (the panel's parent went away first).
class FileChooser {
public:
    using Choice = std::function<void(std::optional<std::filesystem::path>)>;

    // What a mount's source is picked as; one panel cannot offer files and folders alike.
    enum class MountKind { file, folder };

    virtual ~FileChooser() = default;

    // One existing compose file (".yml" or ".yaml"), confirmed with "Add".
    virtual void chooseComposeFile(QWidget* parent, Choice choice) = 0;
    // One folder, which the user may create in the panel, confirmed with "Choose".
    virtual void chooseFolder(QWidget* parent, Choice choice) = 0;
    // One file or one folder to mount, with the message "Choose a file or directory to mount.",
    // opened in `folder` (the stack's own, where most mounts come from).
    virtual void chooseMountSource(QWidget* parent, MountKind kind,
                                   const std::filesystem::path& folder, Choice choice) = 0;
};

} // namespace tidewell
