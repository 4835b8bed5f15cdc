#include "NetworksView.h"

#include "DeletableResourceRow.h"
#include "InspectorPanel.h"
#include "LazyRowList.h"
#include "ResourceBody.h"
#include "ResourceRowContent.h"
#include "ResourceScreen.h"
#include "ResourceStatus.h"
#include "ResourceUsage.h"
#include "app/shell/DisplayText.h"
#include "app/shell/ResourceCreateBar.h"
#include "app/shell/ResourceSearch.h"
#include "app/shell/TextStyle.h"
#include "app/state/RuntimeViewModel.h"

#include <QStringList>
#include <algorithm>
#include <tuple>

namespace tidewell {

namespace {

using NetworkRow = DeletableResourceRow<DockerNetworkSummary>;

const QColor networkTint(59, 130, 246);

QString subnetText(const DockerNetworkSummary& network) {
    const auto subnet = network.subnet();
    return subnet ? qs(*subnet) : QStringLiteral("No subnet");
}

QString driverText(const DockerNetworkSummary& network) {
    return network.driver ? qs(*network.driver) : QStringLiteral("nat");
}

// Asks first, then removes the network as it was when the question was asked.
void confirmRemoval(QWidget* view, DestructiveConfirmation*& confirmation, RuntimeViewModel& model,
                    const DockerNetworkSummary& network) {
    ResourceScreen::confirmRemoval(
        view, confirmation, "Delete network " + qs(network.name) + "?", "Delete Network",
        "Containers attached to this network lose it until they are recreated.",
        [&model, network] { auto removal = model.remove(network); });
}

// One network: its monogram, name and subnet, its driver at the far edge, with Delete.
NetworkRow::Kind networkKind(RuntimeViewModel& model) {
    return {"network",
            {networkTint, TextStyle::monospaced(11), Qt::ElideRight, true},
            [](ResourceRowContent& content, const DockerNetworkSummary& network) {
                content.setTexts(qs(network.name), subnetText(network), driverText(network));
            },
            [&model](QWidget* row, DestructiveConfirmation*& confirmation,
                     const DockerNetworkSummary& network) {
                confirmRemoval(row, confirmation, model, network);
            }};
}

} // namespace

NetworksView::NetworksView(RuntimeViewModel& model, QWidget* parent)
    : NamedResourceView(model, parent) {
    createBar_ = new ResourceCreateBar(
        "Network name", "Create", Lucide::plus, false, false,
        [&model](const QString& name) { auto task = model.createNetwork(name.toStdString()); },
        this);

    list_ = new LazyRowList(
        SelectableResourceRow::rowHeight,
        {[this](int index) -> QWidget* {
             const DockerNetworkSummary* network = record(index);
             return NetworkRow::make(networkKind(model_), *network, selectedKey_ == network->id,
                                     actionsAllowed(), [this, id = network->id] { select(id); });
         },
         [this](QWidget* row, int index) {
             const DockerNetworkSummary* network = record(index);
             return network != nullptr &&
                    static_cast<NetworkRow*>(row)->update(*network, selectedKey_ == network->id,
                                                          actionsAllowed());
         }});
    inspector_ = new InspectorPanel;
    body_ = new ResourceBody(list_, inspector_, Lucide::network, this);
    status_ = new ResourceStatus(model, this);

    ResourceScreen::layOut(*this, createBar_, body_, status_);

    connect(&model, &RuntimeViewModel::networksChanged, this, &NetworksView::refreshList);
    connect(&model, &RuntimeViewModel::networksErrorMessageChanged, this,
            &NetworksView::refreshList);
    // The attached line follows the container list, which the monitor renews every cycle.
    connect(&model, &RuntimeViewModel::containersChanged, this, &NetworksView::refreshInspector);
    connect(&model, &RuntimeViewModel::busyResourceChanged, this, &NetworksView::refreshEnabling);
    connect(&model, &RuntimeViewModel::runtimeStateChanged, this, &NetworksView::refreshEnabling);
    connect(&model, &RuntimeViewModel::runtimeStateChanged, this, &NetworksView::refreshList);
    connect(&model, &RuntimeViewModel::unreadListsChanged, this, &NetworksView::refreshList);

    refreshEnabling();
    refreshList();
}

NetworksView::~NetworksView() = default;

bool NetworksView::actionsAllowed() const {
    return !model_.busyResource() && model_.runtimeState().allowsMutations();
}

const DockerNetworkSummary* NetworksView::record(int index) const {
    return ResourceScreen::at(model_.networks(), filtered_, index);
}

const DockerNetworkSummary* NetworksView::selectedNetwork() const {
    return ResourceScreen::find(model_.networks(), selectedKey_, &DockerNetworkSummary::id);
}

void NetworksView::refreshList() {
    const auto& networks = model_.networks();
    filtered_ = ResourceScreen::filter(networks, searchText_, [this](const auto& network) {
        return ResourceSearch::matches(
            searchText_, {qs(network.name), qs(network.subnet()), qs(network.driver)});
    });
    // The engine lists networks in no fixed order, and rows that swap places between two
    // listings move under the pointer: the list keeps them by name, letter case aside.
    std::stable_sort(filtered_.begin(), filtered_.end(), [&networks](std::size_t a, std::size_t b) {
        const QString left = qs(networks[a].name);
        const QString right = qs(networks[b].name);
        const int folded = QString::compare(left, right, Qt::CaseInsensitive);
        if (folded != 0) {
            return folded < 0;
        }
        return std::tie(networks[a].name, networks[a].id) <
               std::tie(networks[b].name, networks[b].id);
    });
    std::vector<QString> keys;
    keys.reserve(filtered_.size());
    for (const std::size_t position : filtered_) {
        keys.push_back(qs(networks[position].id));
    }
    ResourceScreen::showState(
        *body_, model_.networksErrorMessage(), !filtered_.empty(), !networks.empty(),
        {"No networks", "Create a network above to give containers their own subnet.",
         "No matching networks", "Networks"},
        searchText_, model_, RuntimeViewModel::ResourceList::networks);
    list_->setKeys(std::move(keys));
    refreshInspector();
}

void NetworksView::refreshEnabling() {
    createBar_->setBusy(model_.busyResource().has_value());
    createBar_->setActionEnabled(model_.runtimeState().allowsMutations());
    createBar_->setRefusal(
        ResourceScreen::refusal(model_, QStringLiteral("no network was created")));
    list_->refreshRows();
    refreshInspector();
}

void NetworksView::refreshInspector() {
    const DockerNetworkSummary* network = selectedNetwork();
    ResourceScreen::withdrawWhenGone(inspectorConfirmation_, network != nullptr);
    std::optional<InspectorPanel::Content> content;
    if (network != nullptr) {
        QStringList attached;
        for (const auto& container :
             ResourceUsage::containersOnNetwork(*network, model_.containers())) {
            attached << qs(container.name());
        }
        const auto subnet = network->subnet();
        const auto gateway = network->gateway();
        content = InspectorPanel::Content{
            qs(network->name),
            subnetText(*network),
            qs(network->driver),
            {
                {"Driver", driverText(*network), false},
                {"Subnet", subnet ? qs(*subnet) : dash, true},
                {"Gateway", gateway ? qs(*gateway) : dash, true},
                {"Attached", attached.isEmpty() ? dash : attached.join(", "), false},
            },
        };
    }
    inspector_->setContent(
        content,
        [this] {
            return ResourceScreen::deleteAction([this] {
                if (const DockerNetworkSummary* network = selectedNetwork()) {
                    confirmRemoval(inspector_, inspectorConfirmation_, model_, *network);
                }
            });
        },
        actionsAllowed());
}

} // namespace tidewell
