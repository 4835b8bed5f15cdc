#include "app/resources/NetworksView.h"

#include "app/resources/InspectorAction.h"
#include "app/resources/ResourceBody.h"
#include "app/resources/ResourceStatus.h"
#include "app/shell/BusyIndicator.h"
#include "app/shell/EmptyResourceView.h"
#include "app/shell/MessageCard.h"
#include "app/shell/ResourceCreateBar.h"
#include "core/api/UnixSocketError.h"
#include "core/runtime/NetworkRemovalWedged.h"
#include "tests/app/resources/ResourceScreenProbe.h"
#include "tests/app/support/ModelHarness.h"
#include "tests/app/support/QtPrinting.h"
#include "tests/app/support/Screenshot.h"
#include "tests/app/support/WidgetEvents.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::ModelHarness;
using Reply = test::SteppedTransport::Reply;

const QString networksDash = QString::fromUtf8("\u2014");

DockerNetworkSummary network(std::string id, std::string name, std::optional<std::string> driver,
                             std::optional<std::string> subnet = std::nullopt,
                             std::optional<std::string> gateway = std::nullopt) {
    DockerNetworkSummary record;
    record.id = std::move(id);
    record.name = std::move(name);
    record.driver = std::move(driver);
    // Only in the first address pool, as most engines report it.
    if (subnet || gateway) {
        record.ipam = DockerIPAM{std::vector<DockerIPAMConfig>{{subnet, gateway}}};
    }
    return record;
}

DockerContainerSummary attached(const std::string& name, std::vector<std::string> networks) {
    DockerContainerSummary record;
    record.id = name + "-id";
    record.names = std::vector<std::string>{"/" + name};
    DockerNetworkSettings settings;
    settings.networks.emplace();
    for (const auto& network : networks) {
        settings.networks->emplace(network, DockerNetworkEndpoint{});
    }
    record.networkSettings = settings;
    return record;
}

std::vector<DockerNetworkSummary> threeNetworks() {
    return {network("n1", "podman", "bridge", "10.88.0.0/16", "10.88.0.1"),
            network("n2", "backend", std::nullopt),
            network("n3", "stack_default", "bridge", "10.89.1.0/24")};
}

class NetworksViewTest : public ::testing::Test {
protected:
    NetworksViewTest() {
        model->setNetworks(threeNetworks());
        view = std::make_unique<NetworksView>(*model);
        view->resize(1100, 720);
        view->show();
        test::drainEvents();
    }

    SelectableResourceRow* row(const QString& id) { return test::rowOf(view->list(), id); }

    ModelHarness model;
    std::unique_ptr<NetworksView> view;
};

TEST_F(NetworksViewTest, SearchesNameSubnetAndDriverButNotTheGateway) {
    const QStringList all = {"backend", "podman", "stack_default"};
    const std::pair<QString, QStringList> cases[] = {
        {"", all},
        {"10.89", {"stack_default"}}, // from the first address pool
        {"BRIDGE", {"podman", "stack_default"}},
        {"back", {"backend"}},
    };
    for (const auto& [query, names] : cases) {
        view->setSearchText(query);
        EXPECT_EQ(test::rowTitles(view->list()), names) << query.toStdString();
    }
    // Neither the gateway nor the "nat" shown for a network without a driver is searched.
    view->setSearchText("10.88.0.1");
    EXPECT_EQ(view->body()->shown(), ResourceBody::Shown::empty);
    view->setSearchText("nat");
    ASSERT_EQ(view->body()->shown(), ResourceBody::Shown::empty);
    EXPECT_EQ(view->body()->emptyView()->titleLabel()->text(), "No matching networks");
    EXPECT_EQ(view->body()->emptyView()->descriptionLabel()->text(),
              QString::fromUtf8("Nothing matches \u201cnat\u201d."));

    model->setNetworks({});
    EXPECT_EQ(view->body()->emptyView()->titleLabel()->text(), "No networks");
    EXPECT_EQ(view->body()->emptyView()->descriptionLabel()->text(),
              "Create a network above to give containers their own subnet.");
    model->setNetworksErrorMessage("Networks could not be listed: refused");
    EXPECT_EQ(view->body()->shown(), ResourceBody::Shown::error);
}

TEST_F(NetworksViewTest, RowsAndInspectorShowSubnetDriverAndTheAttachedContainers) {
    auto* content = test::contentOf(row("n2"));
    EXPECT_EQ(content->detailLabel()->text(), "No subnet");
    EXPECT_EQ(content->trailingLabel()->text(), "nat");
    EXPECT_EQ(test::contentOf(row("n1"))->trailingLabel()->text(), "bridge");

    model->setContainers({attached("web", {"backend", "podman"}), attached("db", {"Backend"}),
                          attached("api", {"backend"})});
    view->select("n2");
    EXPECT_EQ(view->inspector()->header()->subtitleLabel()->text(), "No subnet");
    EXPECT_EQ(view->inspector()->header()->pillLabel(), nullptr); // no "nat" pill
    EXPECT_EQ(test::statValue(view->inspector(), "Driver"), "nat");
    EXPECT_EQ(test::statValue(view->inspector(), "Subnet"), networksDash);
    EXPECT_EQ(test::statValue(view->inspector(), "Gateway"), networksDash);
    EXPECT_EQ(test::statValue(view->inspector(), "Attached"), "web, api");

    // The attached line follows the container list.
    model->setContainers({});
    EXPECT_EQ(test::statValue(view->inspector(), "Attached"), networksDash);

    view->select("n1");
    ASSERT_NE(view->inspector()->header()->pillLabel(), nullptr);
    EXPECT_EQ(view->inspector()->header()->pillLabel()->text(), "bridge");
    EXPECT_EQ(test::statValue(view->inspector(), "Subnet"), "10.88.0.0/16");
    EXPECT_EQ(test::statValue(view->inspector(), "Gateway"), "10.88.0.1");

    // Selection follows the id: a network of the same name under another id is not selected.
    model->setNetworks({network("n9", "podman", "bridge")});
    EXPECT_EQ(test::inspectorTitle(view->inspector()), "<no selection>");
    EXPECT_FALSE(row("n9")->isSelected());
}

// The engine lists networks in no fixed order; rows that swap places between two listings move
// under the pointer, so the list keeps them by name.
TEST_F(NetworksViewTest, RowsKeepANameOrderWhateverOrderTheEngineListsThem) {
    const auto networks = threeNetworks();
    const std::vector<std::vector<DockerNetworkSummary>> listings = {
        networks,
        {networks[2], networks[0], networks[1]},
        {networks[1], networks[2], networks[0]},
        {network("n4", "Zeta", "bridge"), networks[0], network("n5", "alpha", "bridge")},
    };
    const std::vector<QStringList> expected = {{"backend", "podman", "stack_default"},
                                               {"backend", "podman", "stack_default"},
                                               {"backend", "podman", "stack_default"},
                                               {"alpha", "podman", "Zeta"}};
    for (std::size_t i = 0; i < listings.size(); ++i) {
        model->setNetworks(listings[i]);
        EXPECT_EQ(test::rowTitles(view->list()), expected[i]) << i;
    }
}

// A dialog left open for a network that is gone would delete nothing and report a failure.
TEST_F(NetworksViewTest, TheInspectorsDeleteDialogClosesWhenItsNetworkGoes) {
    view->select("n2");
    InspectorAction* remove = nullptr;
    for (auto* action : view->inspector()->header()->findChildren<InspectorAction*>()) {
        if (action->title() == "Delete") {
            remove = action;
        }
    }
    ASSERT_NE(remove, nullptr);
    remove->click();
    ASSERT_NE(test::presentedConfirmation(view.get()), nullptr);
    // Another record changing leaves the question open.
    auto networks = threeNetworks();
    networks[0].driver = "macvlan";
    model->setNetworks(networks);
    EXPECT_NE(test::presentedConfirmation(view.get()), nullptr);
    model->setNetworks({networks[0], networks[2]});
    test::drainEvents();
    EXPECT_EQ(test::presentedConfirmation(view.get()), nullptr);
    EXPECT_EQ(model.transport->requests().size(), 0u);
}

struct NetworksEnablingCase {
    const char* name;
    RuntimeState state;
    std::optional<std::string> busyResource;
    bool changes;
};

TEST_F(NetworksViewTest, EveryButtonFollowsTheRuntimeStateAndTheBusyMarker) {
    const NetworksEnablingCase cases[] = {
        {"running", RuntimeState::running(), {}, true},
        {"detached", RuntimeState::detached("/gone"), {}, true},
        {"offline", RuntimeState::offline("down"), {}, false},
        {"starting", RuntimeState::starting(), {}, false},
        {"foreign", RuntimeState::foreignBridge("/x.sock"), {}, false},
        {"volumes prune", RuntimeState::running(), "volumes", false},
    };
    view->select("n1");
    for (const NetworksEnablingCase& c : cases) {
        SCOPED_TRACE(c.name);
        model->setRuntimeState(c.state);
        model->setBusyResource(c.busyResource);
        view->createBar()->setText("frontend");
        test::drainEvents();
        EXPECT_EQ(test::rowButton(row("n1"), "Delete network podman")->isEnabled(), c.changes);
        EXPECT_EQ(view->inspector()->header()->isEnabled(), c.changes);
        EXPECT_EQ(view->createBar()->actionButton()->isEnabled(), c.changes);
        EXPECT_EQ(view->createBar()->busyIndicator()->isVisible(), c.busyResource.has_value());
    }
}

TEST_F(NetworksViewTest, DeleteAsksFirstAndAWedgedRemovalSaysWhatToDo) {
    view->select("n2");
    test::rowButton(row("n2"), "Delete network backend")->click();
    DestructiveConfirmation* asked = test::presentedConfirmation(view.get());
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->titleLabel()->text(), "Delete network backend?");
    EXPECT_EQ(asked->confirmButton()->text(), "Delete Network");
    EXPECT_EQ(asked->messageLabel()->text(),
              "Containers attached to this network lose it until they are recreated.");
    asked->confirmButton()->click();
    EXPECT_EQ(model.transport->waitForHeld(), "DELETE /networks/n2");
    EXPECT_FALSE(view->inspector()->header()->isEnabled());
    model.transport->release(Reply::failure(UnixSocketError::timedOut()));
    ASSERT_TRUE(test::runUntil([&] { return !model->busyResource(); }));
    EXPECT_EQ(test::requestCount(*model.transport, "DELETE /networks/n2"), 1);
    EXPECT_EQ(view->resourceStatus()->card()->titleLabel()->text().toStdString(),
              "Action failed: " + *NetworkRemovalWedged("backend").description());
    EXPECT_TRUE(view->resourceStatus()->isVisible());
}

TEST_F(NetworksViewTest, TheCreationBarCreatesTheTrimmedName) {
    EXPECT_EQ(view->createBar()->createField()->placeholderText(), "Network name");
    view->createBar()->createField()->setText("\tfrontend ");
    test::pressReturn(view->createBar()->createField());
    EXPECT_EQ(model.transport->waitForHeld(), "POST /networks/create");
    EXPECT_NE(model.transport->lastRequest("POST /networks/create").find(R"("Name":"frontend")"),
              std::string::npos);
    EXPECT_EQ(view->resourceStatus()->card()->titleLabel()->text(),
              QString::fromUtf8("Creating network frontend\u2026"));
}

TEST_F(NetworksViewTest, Screenshots) {
    std::vector<DockerNetworkSummary> networks = threeNetworks();
    networks.push_back(network("n4", "monitoring_internal-metrics-network", "macvlan",
                               "192.168.100.0/24", "192.168.100.1"));
    networks.push_back(network("n5", "host", "host"));
    model->setNetworks(networks);
    model->setContainers({attached("web-1", {"podman"}), attached("db-1", {"podman"})});
    model->setResourceMessage("Created network stack_default.");
    view->select("n1");
    for (auto palette : {test::Palette::dark, test::Palette::light}) {
        EXPECT_FALSE(
            test::isBlank(test::writeScreenshot(view.get(), "networks-inspector", palette)));
    }
    ModelHarness empty;
    NetworksView emptyView(*empty);
    for (auto palette : {test::Palette::dark, test::Palette::light}) {
        EXPECT_FALSE(test::isBlank(test::writeScreenshot(&emptyView, "networks-empty", palette)));
    }
}

} // namespace
} // namespace tidewell
