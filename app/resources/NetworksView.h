#pragma once

#include "NamedResourceView.h"
#include "core/api/DockerNetworkSummary.h"

#include <optional>
#include <string>

namespace tidewell {

// The networks screen: the creation bar, the engine's networks beside the inspector of the
// selected one with the containers attached to it, delete with confirmation, and the resource
// message under the list.
// Rows are selected by the network's id.
class NetworksView : public NamedResourceView {
    Q_OBJECT

public:
    explicit NetworksView(RuntimeViewModel& model, QWidget* parent = nullptr);
    ~NetworksView() override;

    const std::optional<std::string>& selectedNetworkID() const { return selectedKey_; }

private:
    bool actionsAllowed() const;
    const DockerNetworkSummary* record(int index) const;
    const DockerNetworkSummary* selectedNetwork() const;
    void refreshList() override;
    void refreshEnabling();
    void refreshInspector() override;
};

} // namespace tidewell
