#include "NetworksView.h"

#include "DestructiveConfirmation.h"
#include "InspectorAction.h"
#include "InspectorPanel.h"
#include "LazyRowList.h"
#include "ResourceAvatar.h"
#include "ResourceBody.h"
#include "ResourceRowContent.h"
#include "ResourceStatus.h"
#include "ResourceUsage.h"
#include "RowActionButton.h"
#include "SelectableResourceRow.h"
#include "app/shell/AppTheme.h"
#include "app/shell/ResourceCreateBar.h"
#include "app/shell/ResourceSearch.h"
#include "app/shell/TextStyle.h"
#include "app/state/RuntimeViewModel.h"

#include <QStringList>
#include <QVBoxLayout>

namespace tidewell {
namespace {

const QString dash = QStringLiteral("\u2014");
const QColor networkTint(59, 130, 246);

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

std::optional<QString> q(const std::optional<std::string>& text) {
    return text ? std::optional<QString>(q(*text)) : std::nullopt;
}

QString subnetText(const DockerNetworkSummary& network) {
    const auto subnet = network.subnet();
    return subnet ? q(*subnet) : QStringLiteral("No subnet");
}

QString driverText(const DockerNetworkSummary& network) {
    return network.driver ? q(*network.driver) : QStringLiteral("nat");
}

// Asks first, then removes the network as it was when the question was asked.
void confirmRemoval(QWidget* view, DestructiveConfirmation*& confirmation, RuntimeViewModel& model,
                    const DockerNetworkSummary& network) {
    if (confirmation != nullptr && confirmation->isPresented()) {
        return;
    }
    delete confirmation;
    confirmation =
        confirmDestructive(view, "Delete network " + q(network.name) + "?", "Delete Network",
                           "Containers attached to this network lose it until they are recreated.",
                           [&model, network] { auto removal = model.remove(network); });
    confirmation->setPresented(true);
}

} // namespace

// One network: its monogram, name and subnet, its driver at the far edge, with Delete.
class NetworksView::Row : public SelectableResourceRow {
public:
    Row(NetworksView& view, const DockerNetworkSummary& network, bool selected,
        ResourceRowContent* content, RowActionButton* remove)
        : SelectableResourceRow(selected, q(network.name),
                                [&view, id = network.id] { view.select(id); }, content, {remove}),
          view_(view), content_(content), remove_(remove), network_(network) {
        connect(remove, &QAbstractButton::clicked, this,
                [this] { confirmRemoval(this, confirmation_, view_.model_, network_); });
    }

    static Row* make(NetworksView& view, const DockerNetworkSummary& network, bool selected,
                     bool allowed) {
        auto* content =
            new ResourceRowContent(ResourceAvatar::initials(q(network.name)),
                                   {networkTint, TextStyle::monospaced(11), Qt::ElideRight, true});
        auto* remove = new RowActionButton(
            Lucide::trash, "Delete", "Delete network " + q(network.name), true, selected, [] {});
        auto* row = new Row(view, network, selected, content, remove);
        row->update(network, selected, allowed);
        return row;
    }

    // False when the name changed, which the monogram, the labels and the dialog are made of.
    bool update(const DockerNetworkSummary& network, bool selected, bool allowed) {
        if (network.name != network_.name) {
            return false;
        }
        network_ = network;
        content_->setTexts(q(network.name), subnetText(network), driverText(network));
        content_->setSelected(selected);
        if (selected != isSelected()) {
            setSelected(selected);
        }
        remove_->setSelected(selected);
        if (remove_->isEnabled() != allowed) {
            remove_->setEnabled(allowed);
        }
        return true;
    }

private:
    NetworksView& view_;
    ResourceRowContent* content_;
    RowActionButton* remove_;
    DockerNetworkSummary network_;
    DestructiveConfirmation* confirmation_ = nullptr;
};

NetworksView::NetworksView(RuntimeViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    createBar_ = new ResourceCreateBar(
        "Network name", "Create", Lucide::plus, false, false,
        [&model](const QString& name) { auto task = model.createNetwork(name.toStdString()); },
        this);

    list_ = new LazyRowList(
        SelectableResourceRow::rowHeight,
        {[this](int index) -> QWidget* {
             const DockerNetworkSummary* network = record(index);
             return Row::make(*this, *network, selectedNetworkID_ == network->id, actionsAllowed());
         },
         [this](QWidget* row, int index) {
             const DockerNetworkSummary* network = record(index);
             return network != nullptr &&
                    static_cast<Row*>(row)->update(*network, selectedNetworkID_ == network->id,
                                                   actionsAllowed());
         }});
    inspector_ = new InspectorPanel;
    body_ = new ResourceBody(list_, inspector_, Lucide::network, this);
    status_ = new ResourceStatus(model, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(createBar_);
    layout->addWidget(body_, 1);
    layout->addWidget(status_);
    setAutoFillBackground(true);
    AppTheme::bind(this, [this](const AppTheme& theme) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, theme.windowBackground);
        setPalette(palette);
    });

    connect(&model, &RuntimeViewModel::networksChanged, this, &NetworksView::refreshList);
    connect(&model, &RuntimeViewModel::networksErrorMessageChanged, this,
            &NetworksView::refreshList);
    // The attached line follows the container list, which the monitor renews every cycle.
    connect(&model, &RuntimeViewModel::containersChanged, this, &NetworksView::refreshInspector);
    connect(&model, &RuntimeViewModel::busyResourceChanged, this, &NetworksView::refreshEnabling);
    connect(&model, &RuntimeViewModel::runtimeStateChanged, this, &NetworksView::refreshEnabling);

    refreshEnabling();
    refreshList();
}

NetworksView::~NetworksView() = default;

void NetworksView::setSearchText(const QString& text) {
    if (text == searchText_) {
        return;
    }
    searchText_ = text;
    refreshList();
}

void NetworksView::select(const std::string& id) {
    if (selectedNetworkID_ == id) {
        return;
    }
    selectedNetworkID_ = id;
    list_->refreshRows();
    refreshInspector();
}

bool NetworksView::actionsAllowed() const {
    return !model_.busyResource() && model_.runtimeState().allowsMutations();
}

const DockerNetworkSummary* NetworksView::record(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= filtered_.size()) {
        return nullptr;
    }
    const std::size_t position = filtered_[static_cast<std::size_t>(index)];
    return position < model_.networks().size() ? &model_.networks()[position] : nullptr;
}

const DockerNetworkSummary* NetworksView::selectedNetwork() const {
    if (!selectedNetworkID_) {
        return nullptr;
    }
    for (const DockerNetworkSummary& network : model_.networks()) {
        if (network.id == *selectedNetworkID_) {
            return &network;
        }
    }
    return nullptr;
}

void NetworksView::refreshList() {
    filtered_.clear();
    std::vector<QString> keys;
    const auto& networks = model_.networks();
    // Without a query everything matches; the fields are not even built then.
    const bool everything =
        ResourceSearch::matches(searchText_, std::initializer_list<std::optional<QString>>{});
    keys.reserve(networks.size());
    for (std::size_t i = 0; i < networks.size(); ++i) {
        const DockerNetworkSummary& network = networks[i];
        if (everything ||
            ResourceSearch::matches(searchText_,
                                    {q(network.name), q(network.subnet()), q(network.driver)})) {
            filtered_.push_back(i);
            keys.push_back(q(network.id));
        }
    }
    if (model_.networksErrorMessage()) {
        body_->showError(q(*model_.networksErrorMessage()));
    } else if (!filtered_.empty()) {
        body_->showList();
    } else if (networks.empty()) {
        body_->showEmpty("No networks",
                         "Create a network above to give containers their own subnet.");
    } else {
        body_->showEmpty("No matching networks", QStringLiteral("Nothing matches \u201c") +
                                                     searchText_ + QStringLiteral("\u201d."));
    }
    list_->setKeys(std::move(keys));
    refreshInspector();
}

void NetworksView::refreshEnabling() {
    createBar_->setBusy(model_.busyResource().has_value());
    createBar_->setActionEnabled(model_.runtimeState().allowsMutations());
    list_->refreshRows();
    refreshInspector();
}

void NetworksView::refreshInspector() {
    const DockerNetworkSummary* network = selectedNetwork();
    std::optional<InspectorPanel::Content> content;
    if (network != nullptr) {
        QStringList attached;
        for (const auto& container :
             ResourceUsage::containersOnNetwork(network->name, model_.containers())) {
            attached << q(container.name());
        }
        const auto subnet = network->subnet();
        const auto gateway = network->gateway();
        content = InspectorPanel::Content{
            q(network->name),
            subnetText(*network),
            q(network->driver),
            {
                {"Driver", driverText(*network), false},
                {"Subnet", subnet ? q(*subnet) : dash, true},
                {"Gateway", gateway ? q(*gateway) : dash, true},
                {"Attached", attached.isEmpty() ? dash : attached.join(", "), false},
            },
        };
    }
    inspector_->setContent(
        content,
        [this]() -> QList<QWidget*> {
            return {new InspectorAction("Delete", false, true, [this] {
                if (const DockerNetworkSummary* network = selectedNetwork()) {
                    confirmRemoval(inspector_, inspectorConfirmation_, model_, *network);
                }
            })};
        },
        actionsAllowed());
}

} // namespace tidewell
