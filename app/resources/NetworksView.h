#pragma once

#include "core/api/DockerNetworkSummary.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

namespace tidewell {

class DestructiveConfirmation;
class InspectorPanel;
class LazyRowList;
class ResourceBody;
class ResourceCreateBar;
class RuntimeViewModel;
class StatusCard;

// The networks screen: the creation bar, the engine's networks beside the inspector of the
// selected one with the containers attached to it, delete with confirmation, and the resource
// message under the list.
class NetworksView : public QWidget {
    Q_OBJECT

public:
    explicit NetworksView(RuntimeViewModel& model, QWidget* parent = nullptr);
    ~NetworksView() override;

    // The window's search text, as typed.
    void setSearchText(const QString& text);
    QString searchText() const { return searchText_; }

    // What clicking the row of the network with `id` does.
    void select(const std::string& id);
    const std::optional<std::string>& selectedNetworkID() const { return selectedNetworkID_; }

    ResourceCreateBar* createBar() const { return createBar_; }
    ResourceBody* body() const { return body_; }
    LazyRowList* list() const { return list_; }
    InspectorPanel* inspector() const { return inspector_; }
    StatusCard* resourceStatus() const { return status_; }

private:
    bool actionsAllowed() const;
    const DockerNetworkSummary* record(int index) const;
    const DockerNetworkSummary* selectedNetwork() const;
    void refreshList();
    void refreshEnabling();
    void refreshInspector();

    RuntimeViewModel& model_;
    QString searchText_;
    std::optional<std::string> selectedNetworkID_;
    std::vector<std::size_t> filtered_;

    ResourceCreateBar* createBar_;
    LazyRowList* list_;
    InspectorPanel* inspector_;
    DestructiveConfirmation* inspectorConfirmation_ = nullptr;
    ResourceBody* body_;
    StatusCard* status_;
};

} // namespace tidewell
