#pragma once

#include "NamedResourceView.h"
#include "core/api/DockerVolumeSummary.h"

#include <optional>
#include <string>

class QPushButton;

namespace tidewell {

// The volumes screen: the creation bar, the engine's volumes beside the inspector of the
// selected one, delete with confirmation, "Remove Unused" with its own confirmation, and the
// resource message under the list.
// Rows are selected by the volume's name.
class VolumesView : public NamedResourceView {
    Q_OBJECT

public:
    explicit VolumesView(RuntimeViewModel& model, QWidget* parent = nullptr);
    ~VolumesView() override;

    const std::optional<std::string>& selectedVolumeName() const { return selectedKey_; }

    // The screen's toolbar item, "Remove Unused". It stands at the end of the creation bar's
    // row until a window moves it into its toolbar (the screen keeps driving it there).
    QPushButton* removeUnusedButton() const { return removeUnused_; }
    DestructiveConfirmation* pruneConfirmation() const { return pruneConfirmation_; }

private:
    bool mutationsAllowed() const;
    bool busy() const;
    const DockerVolumeSummary* record(int index) const;
    const DockerVolumeSummary* selectedVolume() const;
    void refreshList() override;
    void refreshEnabling();
    void refreshInspector() override;

    QPushButton* removeUnused_;
    DestructiveConfirmation* pruneConfirmation_;
};

} // namespace tidewell
