#include "app/resources/VolumesView.h"

#include "app/resources/ResourceBody.h"
#include "app/resources/ResourceStatus.h"
#include "app/shell/BusyIndicator.h"
#include "app/shell/EmptyResourceView.h"
#include "app/shell/MessageCard.h"
#include "app/shell/ResourceCreateBar.h"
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

const QString volumesDash = QString::fromUtf8("\u2014");

DockerVolumeSummary volume(std::string name, std::optional<std::string> mountpoint,
                           std::optional<std::string> driver = "local",
                           std::optional<std::string> createdAt = "2024-05-14T09:12:44Z") {
    return {std::move(name), std::move(driver), std::move(mountpoint), std::move(createdAt)};
}

std::vector<DockerVolumeSummary> threeVolumes() {
    return {volume("pgdata", "/var/lib/containers/storage/volumes/pgdata/_data"),
            volume("cache", std::nullopt, std::nullopt, std::nullopt),
            volume("media", "/mnt/nfs/media", "nfs")};
}

class VolumesViewTest : public ::testing::Test {
protected:
    VolumesViewTest() {
        model->setVolumes(threeVolumes());
        view = std::make_unique<VolumesView>(*model);
        view->resize(1100, 720);
        view->show();
        test::drainEvents();
    }

    SelectableResourceRow* row(const QString& name) { return test::rowOf(view->list(), name); }

    ModelHarness model;
    std::unique_ptr<VolumesView> view;
};

TEST_F(VolumesViewTest, SearchesNameDriverAndMountPointButNotTheCreationTime) {
    const QStringList all = {"pgdata", "cache", "media"};
    const std::pair<QString, QStringList> cases[] = {
        {"", all},
        {"   ", all},
        {"PGDATA", {"pgdata"}},
        {"/mnt/nfs", {"media"}},
        {"nfs", {"media"}},
        {"storage/volumes", {"pgdata"}},
    };
    for (const auto& [query, names] : cases) {
        view->setSearchText(query);
        EXPECT_EQ(test::rowTitles(view->list()), names) << query.toStdString();
    }
    view->setSearchText(" 2024-05 ");
    ASSERT_EQ(view->body()->shown(), ResourceBody::Shown::empty);
    EXPECT_EQ(view->body()->emptyView()->titleLabel()->text(), "No matching volumes");
    EXPECT_EQ(view->body()->emptyView()->descriptionLabel()->text(),
              QString::fromUtf8("Nothing matches \u201c 2024-05 \u201d."));
    // The prune looks at the whole list, not at what the search leaves.
    EXPECT_TRUE(view->removeUnusedButton()->isEnabled());

    model->setVolumes({});
    EXPECT_EQ(view->body()->emptyView()->titleLabel()->text(), "No volumes");
    EXPECT_EQ(view->body()->emptyView()->descriptionLabel()->text(),
              "Create a volume above to persist container data between runs.");
    EXPECT_FALSE(view->removeUnusedButton()->isEnabled());

    model->setVolumesErrorMessage("Volumes could not be listed: refused");
    EXPECT_EQ(view->body()->shown(), ResourceBody::Shown::error);
    EXPECT_EQ(view->body()->errorCard()->titleLabel()->text(),
              "Volumes could not be listed: refused");
}

TEST_F(VolumesViewTest, RowsAndInspectorShowTheirFallbacks) {
    EXPECT_EQ(test::contentOf(row("cache"))->detailLabel()->text(), "No mountpoint");
    EXPECT_EQ(test::contentOf(row("pgdata"))->detailLabel()->text(),
              "/var/lib/containers/storage/volumes/pgdata/_data");
    // A long mount point is cut in the middle, a long name at its end.
    row("pgdata")->resize(260, 44);
    test::drainEvents();
    const QString shownMount = test::contentOf(row("pgdata"))->detailLabel()->displayedText();
    EXPECT_TRUE(shownMount.startsWith("/var") && shownMount.endsWith("_data"))
        << shownMount.toStdString();

    view->select("cache");
    EXPECT_EQ(test::inspectorTitle(view->inspector()), "cache");
    EXPECT_EQ(view->inspector()->header()->subtitleLabel()->text(), "No mountpoint");
    EXPECT_EQ(view->inspector()->header()->pillLabel(), nullptr);
    EXPECT_EQ(test::statValue(view->inspector(), "Driver"), "local");
    EXPECT_EQ(test::statValue(view->inspector(), "Mount"), volumesDash);
    EXPECT_EQ(test::statValue(view->inspector(), "Created"), volumesDash);
    EXPECT_EQ(test::statValue(view->inspector(), "Used by"), volumesDash);

    view->select("media");
    EXPECT_EQ(test::statValue(view->inspector(), "Driver"), "nfs");
    EXPECT_EQ(test::statValue(view->inspector(), "Created"), "2024-05-14T09:12:44Z");
    EXPECT_EQ(test::statValue(view->inspector(), "Used by"), volumesDash);
}

TEST_F(VolumesViewTest, SelectionIsTheNameAndComesBackWithIt) {
    test::clickAt(view.get(), row("media")->mapTo(view.get(), QPoint(80, 20)));
    EXPECT_EQ(view->selectedVolumeName(), "media");
    EXPECT_TRUE(row("media")->isSelected());
    model->setVolumes({volume("pgdata", "/p")});
    EXPECT_EQ(test::inspectorTitle(view->inspector()), "<no selection>");
    model->setVolumes({volume("pgdata", "/p"), volume("media", "/m")});
    EXPECT_EQ(test::inspectorTitle(view->inspector()), "media");
    EXPECT_TRUE(row("media")->isSelected());
}

struct VolumesEnablingCase {
    const char* name;
    RuntimeState state;
    std::optional<std::string> busyResource;
    bool changes;
};

TEST_F(VolumesViewTest, EveryButtonFollowsTheRuntimeStateAndTheBusyMarker) {
    const VolumesEnablingCase cases[] = {
        {"running", RuntimeState::running(), {}, true},
        {"degraded", RuntimeState::degraded({}), {}, true},
        {"detached", RuntimeState::detached("/gone"), {}, true},
        {"offline", RuntimeState::offline("down"), {}, false},
        {"starting", RuntimeState::starting(), {}, false},
        {"unknown", RuntimeState::unknown(), {}, false},
        {"foreign", RuntimeState::foreignBridge("/x.sock"), {}, false},
        {"network busy", RuntimeState::running(), "n1", false},
    };
    view->select("pgdata");
    for (const VolumesEnablingCase& c : cases) {
        SCOPED_TRACE(c.name);
        model->setRuntimeState(c.state);
        model->setBusyResource(c.busyResource);
        view->createBar()->setText("data");
        test::drainEvents();
        EXPECT_EQ(test::rowButton(row("pgdata"), "Delete volume pgdata")->isEnabled(), c.changes);
        EXPECT_EQ(test::rowButton(row("cache"), "Delete volume cache")->isEnabled(), c.changes);
        EXPECT_EQ(view->inspector()->header()->isEnabled(), c.changes);
        EXPECT_EQ(view->removeUnusedButton()->isEnabled(), c.changes);
        EXPECT_EQ(view->createBar()->actionButton()->isEnabled(), c.changes);
        EXPECT_EQ(view->createBar()->busyIndicator()->isVisible(), c.busyResource.has_value());
    }
}

TEST_F(VolumesViewTest, DeleteAndPruneAskFirstAndCallTheModelOnce) {
    view->select("pgdata");
    view->inspector()->header()->findChild<QAbstractButton*>()->click();
    DestructiveConfirmation* asked = test::presentedConfirmation(view.get());
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->titleLabel()->text(), "Delete volume pgdata?");
    EXPECT_EQ(asked->confirmButton()->text(), "Delete Volume");
    EXPECT_EQ(asked->messageLabel()->text(),
              "Volume data is deleted permanently and cannot be restored.");
    asked->confirmButton()->click();
    // Not forced: no query at all.
    EXPECT_EQ(model.transport->waitForHeld(), "DELETE /volumes/pgdata");
    EXPECT_EQ(view->resourceStatus()->card()->titleLabel()->text(),
              QString::fromUtf8("Removing volume pgdata\u2026"));
    model.transport->answer("GET /volumes", Reply::json(200, R"({"Volumes":[]})"));
    model.transport->release(Reply::empty(204));
    ASSERT_TRUE(test::runUntil([&] { return !model->busyResource(); }));
    EXPECT_EQ(test::requestCount(*model.transport, "DELETE /volumes/pgdata"), 1);
    EXPECT_EQ(view->resourceStatus()->card()->titleLabel()->text(), "Removed volume pgdata.");

    model->setVolumes(threeVolumes());
    view->removeUnusedButton()->click();
    asked = test::presentedConfirmation(view.get());
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->titleLabel()->text(), "Remove volumes that no container uses?");
    EXPECT_EQ(asked->confirmButton()->text(), "Remove Unused Volumes");
    asked->cancelButton()->click();
    test::drainEvents();
    view->removeUnusedButton()->click();
    test::presentedConfirmation(view.get())->confirmButton()->click();
    EXPECT_EQ(model.transport->waitForHeld(), "POST /volumes/prune");
    EXPECT_FALSE(view->removeUnusedButton()->isEnabled());
    model.transport->failEverything();
    ASSERT_TRUE(test::runUntil([&] { return !model->busyResource(); }));
    EXPECT_EQ(test::requestCount(*model.transport, "POST /volumes/prune"), 1);
}

TEST_F(VolumesViewTest, TheCreationBarCreatesTheTrimmedName) {
    EXPECT_EQ(view->createBar()->createField()->placeholderText(), "Volume name");
    view->createBar()->createField()->setText("  data \n");
    test::clickAt(view.get(), view->createBar()->actionButton()->mapTo(view.get(), QPoint(8, 8)));
    EXPECT_EQ(model.transport->waitForHeld(), "POST /volumes/create");
    EXPECT_NE(model.transport->lastRequest("POST /volumes/create").find(R"("Name":"data")"),
              std::string::npos);
    EXPECT_EQ(view->createBar()->text(), "");
}

TEST_F(VolumesViewTest, Screenshots) {
    std::vector<DockerVolumeSummary> volumes = threeVolumes();
    for (const char* name : {"grafana-storage", "stack_redis-data",
                             "5f0c9d5e2b7a4c1e8f3b6d9a0c2e4f6a8b1d3c5e7f9a0b2c4d6e8f0a1b3c5d7e"}) {
        volumes.push_back(
            volume(name, "/home/user/.tidewell-container/volumes/" + std::string(name) + "/_data"));
    }
    model->setVolumes(volumes);
    model->setResourceMessage("Created volume stack_redis-data.");
    view->select("pgdata");
    for (auto palette : {test::Palette::dark, test::Palette::light}) {
        EXPECT_FALSE(
            test::isBlank(test::writeScreenshot(view.get(), "volumes-inspector", palette)));
    }
    ModelHarness empty;
    VolumesView emptyView(*empty);
    for (auto palette : {test::Palette::dark, test::Palette::light}) {
        EXPECT_FALSE(test::isBlank(test::writeScreenshot(&emptyView, "volumes-empty", palette)));
    }
}

} // namespace
} // namespace tidewell
