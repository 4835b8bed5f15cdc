#include "app/stacks/StacksView.h"

#include "app/resources/EmptyInspector.h"
#include "app/resources/InspectorAction.h"
#include "app/resources/InspectorHeader.h"
#include "app/resources/InspectorStatBlock.h"
#include "app/resources/ResourceSplitPane.h"
#include "app/resources/RowActionButton.h"
#include "app/resources/SelectableResourceRow.h"
#include "app/shell/ElidedLabel.h"
#include "app/shell/EmptyResourceView.h"
#include "app/shell/MessageArea.h"
#include "app/shell/MessageCard.h"
#include "app/stacks/EditGate.h"
#include "app/stacks/ServiceEditors.h"
#include "app/stacks/StackDetailView.h"
#include "core/compose/ComposeProjectDiscovery.h"
#include "tests/app/stacks/StackScreenSupport.h"
#include "tests/app/support/MessageReach.h"
#include "tests/app/support/QtPrinting.h"
#include "tests/app/support/Screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace tidewell::test {
namespace {

struct StacksViewTest : ::testing::Test {
    StackScreenHarness harness;
    FakeFileChooser chooser;
    ComposeStack web = harness.stack("web");
    ComposeStack db = harness.stack("db");

    std::unique_ptr<StacksView> makeView() {
        return std::make_unique<StacksView>(*harness, chooser);
    }
    QStringList listedNames(const StacksView& view) {
        QStringList names;
        for (StackRow* row : view.rows()) {
            names << row->nameLabel()->text();
        }
        return names;
    }
};

TEST_F(StacksViewTest, EmptyStatesNameWhetherTheSearchHidesEveryStack) {
    auto view = makeView();
    EXPECT_EQ(view->mainPart(), view->emptyView()->parentWidget());
    EXPECT_EQ(view->emptyView()->titleLabel()->text(), "No stacks");
    EXPECT_EQ(view->emptyView()->descriptionLabel()->text(),
              "A stack is a Docker Compose project you can run and edit from here. Add an "
              "existing compose file or start a new one.");

    harness->setStacks({web, db});
    EXPECT_EQ(view->mainPart(), view->splitPane());
    view->setSearchText(" nothing here ");
    EXPECT_EQ(view->mainPart(), view->emptyView()->parentWidget());
    EXPECT_EQ(view->emptyView()->titleLabel()->text(), "No matching stacks");
    EXPECT_EQ(view->emptyView()->descriptionLabel()->text(),
              "Nothing matches \u201c nothing here \u201d.");

    view->setSearchText("   ");
    EXPECT_EQ(listedNames(*view), QStringList({"web", "db"}));
}

TEST_F(StacksViewTest, SearchKeepsTheModelsOrderAndMatchesNameOrFilePath) {
    const ComposeStack other(Uuid::random(), "shop", "/srv/projects/webshop/compose.yml");
    harness->setStacks({web, db, other});
    auto view = makeView();
    EXPECT_EQ(listedNames(*view), QStringList({"web", "db", "shop"}));
    view->setSearchText("WEB");
    EXPECT_EQ(listedNames(*view), QStringList({"web", "shop"}));
    view->setSearchText("projects");
    EXPECT_EQ(listedNames(*view), QStringList({"shop"}));
}

TEST_F(StacksViewTest, DiscoveredProjectsFollowTheRegisteredStacks) {
    harness->setStacks({web});
    DiscoveredComposeProject project;
    project.name = "metrics";
    project.configFiles = {"/opt/metrics/docker-compose.yml"};
    harness->setDiscoveredProjects({project});
    auto view = makeView();
    EXPECT_EQ(listedNames(*view), QStringList({"web", "metrics"}));
    EXPECT_EQ(view->rows()[1]->pathLabel()->text(), "/opt/metrics/docker-compose.yml");
}

TEST_F(StacksViewTest, RegistryErrorTakesThePlaceOfListAndInspectorWhileTheMessageStays) {
    harness->setStacks({web});
    harness->setStackMessage("Added web.");
    auto view = makeView();
    harness->setStacksErrorMessage("Could not read the stack registry: broken");
    EXPECT_EQ(view->mainPart()->findChild<MessageCard*>(), view->errorCard());
    EXPECT_EQ(view->errorCard()->titleLabel()->text(), "Could not read the stack registry: broken");
    EXPECT_FALSE(view->splitPane()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->messageCard()->isVisibleTo(view.get()));
    EXPECT_EQ(view->messageCard()->titleLabel()->text(), "Added web.");

    harness->setStackMessage(std::nullopt);
    EXPECT_FALSE(view->messageCard()->isVisibleTo(view.get()));
}

TEST_F(StacksViewTest, CountsPillAndStatsFollowTheStatuses) {
    harness->setStacks({web, db});
    harness->setStackStatuses(
        {{web.id,
          {status("api", "running"), status("worker", "exited"), status("cache", "running")}}});
    auto view = makeView();
    EXPECT_EQ(view->row(web.id)->countsLabel()->text(), "2/3");
    EXPECT_EQ(view->row(db.id)->countsLabel()->text(), "\u2014");

    view->selectStack(web.id);
    StackInspector* inspector = view->inspector();
    ASSERT_NE(inspector->header(), nullptr);
    ASSERT_NE(inspector->header()->pillLabel(), nullptr);
    EXPECT_EQ(inspector->header()->pillLabel()->text(), "2/3");
    EXPECT_EQ(inspector->header()->titleLabel()->text(), "web");
    const std::vector<std::pair<QString, QString>> expected = {
        {"File", "compose.yaml"},
        {"Directory", QString::fromStdString(web.fileURL.parent_path().string())},
        {"Services", "api, worker, cache"},
        {"Status", "api running, worker exited, cache running"},
    };
    ASSERT_EQ(inspector->stats()->rowCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(inspector->stats()->keyLabel(i)->text(), expected[i].first);
        EXPECT_EQ(inspector->stats()->valueLabel(i)->text(), expected[i].second);
    }

    view->selectStack(db.id);
    EXPECT_EQ(inspector->header()->pillLabel(), nullptr);
    EXPECT_EQ(inspector->stats()->valueLabel(2)->text(), "\u2014");
    EXPECT_EQ(inspector->stats()->valueLabel(3)->text(), "\u2014");
}

// Compose lists only the containers it made: a configured service without one counts as not
// running, also when the configuration is read after the statuses.
TEST_F(StacksViewTest, ConfiguredServicesWithoutAContainerCountInTheTotals) {
    harness->setStacks({web, db});
    harness->setStackStatuses({{web.id, {status("api", "running")}}, {db.id, {}}});
    auto view = makeView();
    view->selectStack(web.id);
    EXPECT_EQ(view->row(web.id)->countsLabel()->text(), "1/1");

    harness->setStackModels(
        {{web.id,
          ComposeProjectModel::parse(R"({"services":{"api":{},"worker":{},"cache":{}}})", "web")},
         {db.id, ComposeProjectModel::parse(R"({"services":{"db":{}}})", "db")}});
    EXPECT_EQ(view->row(web.id)->countsLabel()->text(), "1/3");
    ASSERT_NE(view->inspector()->header()->pillLabel(), nullptr);
    EXPECT_EQ(view->inspector()->header()->pillLabel()->text(), "1/3");
    EXPECT_EQ(view->inspector()->stats()->valueLabel(3)->text(), "api running");
    // No container listed at all: nothing is known of the stack's state yet.
    EXPECT_EQ(view->row(db.id)->countsLabel()->text(), "\u2014");
}

// A project found among the containers while the screen is shown is read on its own: the read
// of every stack that the screen started as it appeared is over by then.
TEST_F(StacksViewTest, AProjectFoundWhileTheScreenIsShownIsRead) {
    harness->setStacks({web});
    auto view = makeView();
    view->show();
    ASSERT_TRUE(runUntil([&] { return harness.compose->count("status web") == 1; }));
    harness.compose->answer("config metrics", R"({"services":{"api":{},"worker":{}}})");
    harness.compose->answer("status metrics", R"({"Service":"api","State":"running"})");
    DiscoveredComposeProject metrics;
    metrics.name = "metrics";
    metrics.configFiles = {harness.path("metrics/compose.yaml").string()};
    harness->setDiscoveredProjects({metrics});
    const Uuid id = ComposeProjectDiscovery::deterministicID(metrics);
    ASSERT_NE(view->row(id), nullptr);
    ASSERT_TRUE(runUntil([&] { return view->row(id)->countsLabel()->text() == "1/2"; }));
    EXPECT_EQ(harness.compose->count("status web"), 1);

    // Unregistering a stack whose containers run lists its project instead: that is read too,
    // and the message about the unregistering stays.
    DiscoveredComposeProject running;
    running.name = "web";
    running.configFiles = {web.fileURL.string()};
    harness->setDiscoveredProjects({metrics, running});
    EXPECT_EQ(harness.compose->count("status web"), 1); // the registered stack covers it
    harness.compose->answer("status web", R"({"Service":"web","State":"running"})");
    harness->removeStack(web);
    const Uuid found = ComposeProjectDiscovery::deterministicID(running);
    ASSERT_TRUE(runUntil([&] {
        return view->row(found) != nullptr && view->row(found)->countsLabel()->text() == "1/1";
    }));
    EXPECT_EQ(harness->stackMessage(),
              "Unregistered web. The compose file on disk was left untouched.");
    EXPECT_EQ(harness.compose->count("status metrics"), 1);
}

// What a stack's services did is read again after the runtime comes up, once its containers are
// in: until then the counts of before are no count at all.
TEST_F(StacksViewTest, CountsWaitForTheStatusesReadSinceTheRuntimeCameUp) {
    harness->setStacks({web});
    harness->setStackStatuses({{web.id,
                                {status("api", "running"), status("worker", "exited"),
                                 status("cache", "exited"), status("db", "exited")}}});
    auto view = makeView();
    view->selectStack(web.id);
    const auto pill = [&]() -> QString {
        InspectorHeader* header = view->inspector()->header();
        return header != nullptr && header->pillLabel() != nullptr ? header->pillLabel()->text()
                                                                   : QString();
    };
    EXPECT_EQ(view->row(web.id)->countsLabel()->text(), "1/4");
    EXPECT_EQ(pill(), "1/4");

    harness->setRuntimeState(RuntimeState::offline("Docker socket is not responding."));
    EXPECT_EQ(view->row(web.id)->countsLabel()->text(), "\u2014") << "the runtime is down";
    EXPECT_EQ(pill(), "");

    harness.compose->answer("status web", "{\"Service\":\"api\",\"State\":\"running\"}\n"
                                          "{\"Service\":\"worker\",\"State\":\"running\"}\n");
    harness->deriveRuntimeState(true);
    EXPECT_EQ(view->row(web.id)->countsLabel()->text(), "\u2014") << "not read since it came up";
    EXPECT_EQ(pill(), "");
    for (int i = 0; i < 4; ++i) {
        const std::string line = harness.transport->waitForHeld();
        harness.transport->release(line.starts_with("GET /volumes")
                                       ? SteppedTransport::Reply::json(200, R"({"Volumes":[]})")
                                       : SteppedTransport::Reply::json(200, "[]"));
    }
    ASSERT_TRUE(runUntil([&] { return harness->unreadLists().empty(); }));
    EXPECT_EQ(view->row(web.id)->countsLabel()->text(), "2/2");
    EXPECT_EQ(pill(), "2/2");
}

TEST_F(StacksViewTest, RowsAreUpdatedInPlaceNotRebuilt) {
    harness->setStacks({web, db});
    auto view = makeView();
    StackRow* first = view->row(web.id);
    harness->setStackStatuses({{web.id, {status("api", "running")}}});
    harness->setBusyStackID(db.id);
    view->setSearchText("we");
    view->setSearchText("");
    EXPECT_EQ(view->row(web.id), first);
    EXPECT_EQ(first->countsLabel()->text(), "1/1");
    EXPECT_EQ(listedNames(*view), QStringList({"web", "db"}));
}

struct Enabling {
    RuntimeState state;
    bool busyIsWeb;
    bool busyIsDb;
    bool webRow, dbRow, inspectorStartStop, edit;
};

TEST_F(StacksViewTest, EnablingFollowsRuntimeStateAndBusyStack) {
    harness->setStacks({web, db});
    auto view = makeView();
    view->selectStack(db.id);
    const std::vector<Enabling> cases = {
        {RuntimeState::running(), false, false, true, true, true, true},
        {RuntimeState::degraded({}), false, false, true, true, true, true},
        {RuntimeState::detached("/Applications/x"), false, false, true, true, true, true},
        {RuntimeState::starting(), false, false, false, false, false, true},
        {RuntimeState::offline("gone"), false, false, false, false, false, true},
        {RuntimeState::unknown(), false, false, false, false, false, true},
        {RuntimeState::foreignBridge("/tmp/s"), false, false, false, false, false, true},
        // Another stack busy: this row stays usable, the inspector waits for any stack.
        {RuntimeState::running(), true, false, false, true, false, false},
        {RuntimeState::offline("gone"), true, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state.kind()));
        harness->setRuntimeState(c.state);
        harness->setBusyStackID(c.busyIsWeb  ? std::optional(web.id)
                                : c.busyIsDb ? std::optional(db.id)
                                             : std::nullopt);
        EXPECT_EQ(view->row(web.id)->startButton()->isEnabled(), c.webRow);
        EXPECT_EQ(view->row(web.id)->stopButton()->isEnabled(), c.webRow);
        EXPECT_EQ(view->row(db.id)->startButton()->isEnabled(), c.dbRow);
        EXPECT_EQ(view->row(db.id)->stopButton()->isEnabled(), c.dbRow);
        EXPECT_EQ(view->inspector()->startAction()->isEnabled(), c.inspectorStartStop);
        EXPECT_EQ(view->inspector()->stopAction()->isEnabled(), c.inspectorStartStop);
        EXPECT_EQ(view->inspector()->editAction()->isEnabled(), c.edit);
    }
}

TEST_F(StacksViewTest, RowAndInspectorButtonsBringTheStackUpAndDownOnce) {
    harness->setStacks({web});
    harness.compose->answer("up", "");
    auto view = makeView();
    view->selectStack(web.id);
    view->row(web.id)->startButton()->click();
    ASSERT_TRUE(runUntil(
        [&] { return !harness->busyStackID() && harness.compose->count("status web") == 1; }));
    EXPECT_EQ(harness->stackMessage(), "web is up.");
    view->inspector()->stopAction()->click();
    ASSERT_TRUE(runUntil([&] { return harness->stackMessage() == "web is down."; }));
    EXPECT_EQ(harness.compose->count("up web"), 1);
    EXPECT_EQ(harness.compose->count("down web"), 1);
}

TEST_F(StacksViewTest, UnregisteringFromTheContextMenuEmptiesTheInspectorAndKeepsTheFile) {
    harness->setStacks({web, db});
    auto view = makeView();
    view->selectStack(web.id);
    QMenu* menu = view->row(web.id)->makeContextMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Unregister (keeps the file)");
    menu->actions()[0]->trigger();
    drainEvents();
    EXPECT_EQ(listedNames(*view), QStringList({"db"}));
    EXPECT_NE(view->inspector()->emptyInspector(), nullptr);
    EXPECT_EQ(view->selectedStackID(), web.id);
    EXPECT_TRUE(std::filesystem::exists(web.fileURL));
    EXPECT_EQ(harness->stackMessage(),
              "Unregistered web. The compose file on disk was left untouched.");
}

TEST_F(StacksViewTest, AddExistingRegistersTheChosenFileOnceAndCancelDoesNothing) {
    auto view = makeView();
    view->addExistingButton()->click();
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(chooser.requests.front().kind, "compose");
    chooser.answer(std::nullopt);
    drainEvents();
    EXPECT_TRUE(harness->stacks().empty());

    const auto file = harness.path("shop/compose.yml");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "services: {}\n";
    view->pickExistingFile();
    chooser.answer(file);
    ASSERT_TRUE(runUntil([&] { return harness.compose->count("config shop") == 1; }));
    ASSERT_EQ(harness->stacks().size(), 1u);
    EXPECT_EQ(listedNames(*view), QStringList({"shop"}));

    view->pickExistingFile();
    chooser.answer(file);
    ASSERT_TRUE(
        runUntil([&] { return harness->stackMessage() == "compose.yml is already registered."; }));
    EXPECT_EQ(harness->stacks().size(), 1u);
}

TEST_F(StacksViewTest, EditPushesTheDetailPageAndItEmptiesWhenTheStackGoes) {
    harness->setStacks({web, db});
    auto view = makeView();
    view->selectStack(web.id);
    view->inspector()->editAction()->click();
    EXPECT_EQ(view->openedStackID(), web.id);
    ASSERT_TRUE(view->isDetailPushed());
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_EQ(view->detail()->stack(), web);

    harness->removeStack(web);
    drainEvents();
    EXPECT_TRUE(view->isDetailPushed());
    EXPECT_EQ(view->detail(), nullptr);
    EXPECT_NE(view->inspector()->emptyInspector(), nullptr);

    view->backButton()->click();
    EXPECT_FALSE(view->isDetailPushed());
    EXPECT_EQ(view->openedStackID(), std::nullopt);
}

TEST_F(StacksViewTest, TheDetailPageFillsTheHeightUnderTheBar) {
    harness->setStacks({web});
    auto view = makeView();
    view->show();
    view->selectStack(web.id);
    view->openSelectedStack();
    for (const QSize size : {QSize(900, 600), QSize(1280, 900), QSize(700, 1400)}) {
        SCOPED_TRACE(size.height());
        view->resize(size);
        drainEvents();
        ASSERT_NE(view->detail(), nullptr);
        const QRect detail(view->detail()->mapTo(view.get(), QPoint(0, 0)), view->detail()->size());
        const int barBottom =
            view->backButton()->mapTo(view.get(), QPoint(0, 0)).y() + view->backButton()->height();
        EXPECT_EQ(detail.bottom(), view->height() - 1);
        EXPECT_EQ(detail.width(), view->width());
        EXPECT_GE(detail.top(), barBottom);
        EXPECT_LT(detail.top(), barBottom + 16) << "only the bar's margin above the page";
    }
}

// Compose's output of an action becomes the stack message whole: a few lines for a small stack,
// four for every container of a big one. However long it is, the message takes at most two
// fifths of the screen and scrolls; the screen asks for no more height than before, so the list
// keeps its room and the window is never pushed past the display.
TEST_F(StacksViewTest, ALongComposeOutputScrollsInsideTheMessage) {
    harness->setStacks({web});
    auto view = makeView();
    view->resize(900, 600);
    view->show();
    harness.settle();
    const int plainMinimum = view->minimumSizeHint().height();
    for (const int lines : {1, 4, 42, 400}) {
        SCOPED_TRACE(lines);
        std::string output;
        for (int i = 0; i < lines; ++i) {
            output += " Container web-" + std::to_string(i) + "  Started\n";
        }
        harness->setStackMessage(output);
        view->resize(900, 600);
        drainEvents();
        EXPECT_EQ(view->height(), 600);
        EXPECT_LE(view->minimumSizeHint().height(), plainMinimum + 600 * 2 / 5 + 12);
        ASSERT_TRUE(view->messageCard()->isVisibleTo(view.get()));
        // The room the message is shown in: the area it scrolls in.
        const QWidget* shown = view->messageCard();
        while (shown != nullptr && qobject_cast<const MessageArea*>(shown) == nullptr) {
            shown = shown->parentWidget();
        }
        ASSERT_NE(shown, nullptr);
        const int top = shown->mapTo(view.get(), QPoint(0, 0)).y();
        EXPECT_LE(shown->height(), 600 * 2 / 5);
        EXPECT_LE(top + shown->height(), 600);
        // The list keeps the rest of the height.
        EXPECT_GE(view->splitPane()->height(), 600 - 600 * 2 / 5 - 100);
        if (lines <= 4) {
            // A short message is shown whole, as tall as it needs.
            const MessageCard* card = view->messageCard();
            EXPECT_GE(card->height(), card->heightForWidth(card->width()));
            EXPECT_GE(shown->height(), card->height());
        }
    }
}

// A stack named longer than the window is wide: the bar over its page cuts the name at its end,
// and the screen asks for no more width than the window's narrowest detail column has.
TEST_F(StacksViewTest, TheDetailBarCutsALongNameAndTheScreenStaysNarrow) {
    const std::string name = "storefront-with-a-long-name-for-the-production-cluster-in-the-eu-"
                             "west-1-region-blue-green-deployment-number-two-of-three-replicas";
    ComposeStack stack = harness.stack(name);
    harness->setStacks({stack});
    auto view = makeView();
    view->resize(1040 - 210, 622);
    view->show();
    view->selectStack(stack.id);
    view->openSelectedStack();
    drainEvents();
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_LE(view->minimumSizeHint().width(), 1040 - 210);
    EXPECT_LE(view->detail()->widget()->width(), view->detail()->viewport()->width());
    auto* title = view->findChild<ElidedLabel*>("detailTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString::fromStdString(name));
    EXPECT_TRUE(title->displayedText().endsWith(QStringLiteral("\u2026")));
    EXPECT_TRUE(
        view->rect().contains(QRect(title->mapTo(view.get(), QPoint(0, 0)), title->size())));
}

// A compose file of megabytes with a bad service name makes Compose print an error as long: the
// stack message shows its first few KiB and says how long it was, on the list and on the stack's
// page, and the rest of the screen stays in reach.
TEST_F(StacksViewTest, AMessageOfMegabytesShowsItsStartAndItsLength) {
    harness->setStacks({web, db});
    StacksView* view = makeView().release();
    ScreenSlot slot(view);
    slot.show();
    harness.settle();
    std::string error = "Some stacks could not be refreshed: Could not parse web: services ";
    while (error.size() < 3'000'000) {
        error += "must be a mapping, \"srv-" + std::to_string(error.size()) + "\" is not; ";
    }
    harness->setStackMessage(error);
    drainEvents();
    const QString shown = QString::fromStdString(error.substr(0, 4096)) +
                          QString::fromUtf8("\u2026 [message cut: 3.0 MB in all]");
    EXPECT_EQ(view->messageCard()->titleLabel()->text(), shown);
    EXPECT_EQ(unreachableMessages(view), std::vector<std::string>{});
    EXPECT_GE(view->splitPane()->height(), 5 * SelectableResourceRow::rowHeight);

    view->selectStack(web.id);
    view->openSelectedStack();
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_EQ(view->detail()->messageCard()->titleLabel()->text(), shown);
}

// An engine's long answer in the stack message, in the window's least size: every line of it
// can be scrolled to, and the list keeps room for several rows. A one-line message takes only
// its own height.
TEST_F(StacksViewTest, ALongMessageScrollsInItsOwnRoomAndTheListKeepsItsRows) {
    harness->setStacks({web, db});
    for (const bool longText : {true, false}) {
        StacksView* view = makeView().release();
        ScreenSlot slot(view);
        // Set once shown: showing the list refreshes the stacks, which clears the message.
        slot.show();
        harness.settle();
        harness->setStackMessage(longText ? longEngineMessage("Could not start web")
                                          : "Could not start web");
        ASSERT_TRUE(view->messageCard()->isVisibleTo(view));
        for (const Palette palette : {Palette::dark, Palette::light}) {
            const QString picture = longText ? "stacks-long-messages" : "stacks-short-messages";
            EXPECT_FALSE(isBlank(writeScreenshot(&slot, picture, palette, leastScreenSize)));
            drainEvents();
            ASSERT_EQ(view->height(), leastScreenSize.height());
            EXPECT_EQ(unreachableMessages(view), std::vector<std::string>{}) << longText;
            EXPECT_GE(view->splitPane()->height(), 5 * SelectableResourceRow::rowHeight)
                << longText;
        }
    }
}

TEST_F(StacksViewTest, ComingBackFromTheDetailPageRefreshesTheStacks) {
    harness->setStacks({web});
    auto view = makeView();
    view->show();
    ASSERT_TRUE(runUntil([&] { return harness.compose->count("status web") == 1; }));
    view->selectStack(web.id);
    view->openSelectedStack();
    harness.compose->answer("status web", R"([{"Service":"api","State":"running"}])");
    view->backButton()->click();
    EXPECT_FALSE(view->isDetailPushed());
    ASSERT_TRUE(runUntil([&] { return harness.compose->count("status web") == 2; }));
    ASSERT_TRUE(runUntil([&] { return view->row(web.id)->countsLabel()->text() == "1/1"; }));
}

TEST_F(StacksViewTest, ARenamedStackIsShownInPlaceAndNamedToAssistiveTools) {
    harness->setStacks({web, db});
    const std::string json = R"({"services":{"api":{"ports":["8080:80"]},"worker":{}}})";
    harness->setStackModels({{web.id, ComposeProjectModel::parse(json, "web")}});
    harness.compose->answer("config web", json);
    auto view = makeView();
    view->resize(900, 420);
    view->show();
    view->selectStack(web.id);
    view->openSelectedStack();
    StackDetailView* page = view->detail();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(runUntil([&] { return page->composeText().has_value(); }));
    PortsEditor* ports = page->serviceCard("api")->portsEditor();
    ports->containerField()->setText("443");
    ports->containerField()->setFocus();
    // The page's scroll range comes with its layout, which a busy machine may not have run yet.
    ASSERT_TRUE(runUntil([&] { return page->verticalScrollBar()->maximum() > 0; }));
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    const int scrolled = page->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    ComposeStack renamed = web;
    renamed.name = "web-renamed";
    harness->setStacks({renamed, db});
    drainEvents();
    ASSERT_EQ(view->detail(), page) << "the page is updated, not rebuilt";
    EXPECT_EQ(page->stack(), renamed);
    EXPECT_EQ(page->nameLabel()->text(), "web-renamed");
    EXPECT_EQ(ports->containerField()->text(), "443");
    EXPECT_EQ(page->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(view->focusWidget(), ports->containerField());

    // The row keeps its place and says its new name where assistive tools read it.
    StackRow* row = view->row(web.id);
    EXPECT_EQ(row->row()->selectButton()->accessibleName(), "web-renamed");
    EXPECT_EQ(row->startButton()->accessibleName(), "Start stack web-renamed");
}

TEST_F(StacksViewTest, TheOutcomeOfAnEditShowsWhereTheUserIs) {
    harness->setStacks({web});
    std::string json = R"({"services":{)";
    for (int i = 0; i < 6; ++i) {
        json += std::string(i ? "," : "") + R"("service-)" + std::to_string(i) +
                R"(":{"ports":["80"]})";
    }
    json += "}}";
    harness->setStackModels({{web.id, ComposeProjectModel::parse(json, "web")}});
    harness.compose->answer("config web", json);
    std::ofstream(web.fileURL, std::ios::trunc) << "services:\n  service-5:\n    image: x\n";
    auto view = makeView();
    view->resize(900, 500);
    view->show();
    view->selectStack(web.id);
    view->openSelectedStack();
    StackDetailView* page = view->detail();
    ASSERT_TRUE(runUntil([&] { return page->composeText().has_value(); }));
    harness->setStackMessage(std::nullopt);

    // The user works on the last service, far below the top of the page.
    PortsEditor* ports = page->serviceCard("service-5")->portsEditor();
    ASSERT_TRUE(runUntil([&] { return page->verticalScrollBar()->maximum() > 0; }));
    page->ensureWidgetVisible(ports->addButton());
    ASSERT_GT(page->verticalScrollBar()->value(), 0);
    ports->containerField()->setText("9000");
    ports->containerField()->setFocus();
    ports->addButton()->click();
    ASSERT_TRUE(runUntil([&] { return !page->editGate().isApplying(); }));
    drainEvents();
    ASSERT_TRUE(harness->stackMessage());
    MessageCard* card = page->messageCard();
    EXPECT_EQ(card->titleLabel()->text(), QString::fromStdString(*harness->stackMessage()));
    EXPECT_EQ(card->visibleRegion().boundingRect(), card->rect()) << "the whole card is in view";
    EXPECT_TRUE(ports->visibleRegion().boundingRect().height() > 0) << "the editor stays in view";
    EXPECT_EQ(view->focusWidget(), ports->hostField()) << "ready for the next entry";
}

} // namespace
} // namespace tidewell::test
