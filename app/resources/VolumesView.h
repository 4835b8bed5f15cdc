#pragma once

#include "core/api/DockerVolumeSummary.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QPushButton;

namespace tidewell {

class DestructiveConfirmation;
class InspectorPanel;
class LazyRowList;
class ResourceBody;
class ResourceCreateBar;
class RuntimeViewModel;
class StatusCard;

// The volumes screen: the creation bar, the engine's volumes beside the inspector of the
// selected one, delete with confirmation, "Remove Unused" with its own confirmation, and the
// resource message under the list.
class VolumesView : public QWidget {
    Q_OBJECT

public:
    explicit VolumesView(RuntimeViewModel& model, QWidget* parent = nullptr);
    ~VolumesView() override;

    // The window's search text, as typed.
    void setSearchText(const QString& text);
    QString searchText() const { return searchText_; }

    // What clicking the row of the volume named `name` does.
    void select(const std::string& name);
    const std::optional<std::string>& selectedVolumeName() const { return selectedVolumeName_; }

    // The screen's toolbar item, "Remove Unused". It stands at the end of the creation bar's
    // row until a window moves it into its toolbar (the screen keeps driving it there).
    QPushButton* removeUnusedButton() const { return removeUnused_; }
    DestructiveConfirmation* pruneConfirmation() const { return pruneConfirmation_; }

    ResourceCreateBar* createBar() const { return createBar_; }
    ResourceBody* body() const { return body_; }
    LazyRowList* list() const { return list_; }
    InspectorPanel* inspector() const { return inspector_; }
    StatusCard* resourceStatus() const { return status_; }

private:
    bool mutationsAllowed() const;
    bool busy() const;
    const DockerVolumeSummary* record(int index) const;
    const DockerVolumeSummary* selectedVolume() const;
    void refreshList();
    void refreshEnabling();
    void refreshInspector();

    RuntimeViewModel& model_;
    QString searchText_;
    std::optional<std::string> selectedVolumeName_;
    std::vector<std::size_t> filtered_;

    ResourceCreateBar* createBar_;
    QPushButton* removeUnused_;
    DestructiveConfirmation* pruneConfirmation_;
    LazyRowList* list_;
    InspectorPanel* inspector_;
    DestructiveConfirmation* inspectorConfirmation_ = nullptr;
    ResourceBody* body_;
    StatusCard* status_;
};

} // namespace tidewell
