#include "app/resources/ContainersView.h"

#include "app/resources/ContainerInspector.h"
#include "app/resources/ContainerRow.h"
#include "app/resources/InspectorAction.h"
#include "app/resources/InspectorStatBlock.h"
#include "app/resources/RowActionButton.h"
#include "app/resources/SelectableResourceRow.h"
#include "app/shell/ElidedLabel.h"
#include "app/shell/EmptyResourceView.h"
#include "app/shell/MessageCard.h"
#include "app/shell/ResourceSearch.h"
#include "app/shell/TextStyle.h"
#include "tests/app/resources/ContainerFixtures.h"
#include "tests/app/support/Contrast.h"
#include "tests/app/support/FakeWorkspace.h"
#include "tests/app/support/ModelHarness.h"
#include "tests/app/support/QtPrinting.h"
#include "tests/app/support/Screenshot.h"
#include "tests/app/support/WidgetEvents.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::finish;
using test::ModelHarness;
using Reply = test::SteppedTransport::Reply;
using Tab = ContainerInspector::Tab;

const std::string listLine = "GET /containers/json?all=1";

// One container of a listing, as the engine writes it.
struct Spec {
    Spec(std::string id, std::string name, std::string state = "running", std::string project = {},
         std::string service = {}, std::string status = {}, std::string ports = {})
        : id(std::move(id)), name(std::move(name)), state(std::move(state)),
          project(std::move(project)), service(std::move(service)), status(std::move(status)),
          ports(std::move(ports)) {}

    std::string id;
    std::string name;
    std::string state;
    std::string project; // none when empty
    std::string service; // none when empty
    std::string status;  // none when empty
    std::string ports;   // the "Ports" array's JSON, none when empty
    std::string image = "localhost/busybox:latest";
};

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Newest first, as a Docker engine lists containers (and the model orders them).
std::string listing(const std::vector<Spec>& specs) {
    std::string body = "[";
    std::int64_t created = 1'700'000'000;
    for (const Spec& s : specs) {
        if (body.size() > 1) {
            body += ",";
        }
        body += "{\"Id\":" + quoted(s.id) + ",\"Names\":[" + quoted("/" + s.name) +
                "],\"Image\":" + quoted(s.image) + ",\"State\":" + quoted(s.state) +
                ",\"Command\":\"sleep 3600\",\"Created\":" + std::to_string(created--);
        if (!s.status.empty()) {
            body += ",\"Status\":" + quoted(s.status);
        }
        if (!s.ports.empty()) {
            body += ",\"Ports\":" + s.ports;
        }
        body += ",\"Labels\":{";
        std::string labels;
        if (!s.project.empty()) {
            labels += "\"com.docker.compose.project\":" + quoted(s.project);
        }
        if (!s.service.empty()) {
            labels += std::string(labels.empty() ? "" : ",") +
                      "\"com.docker.compose.service\":" + quoted(s.service);
        }
        body += labels + "}}";
    }
    return body + "]";
}

// The log stream as the engine frames it: an 8-byte header per chunk.
std::string framed(const std::string& text) {
    std::string frame = {1, 0, 0, 0};
    const auto size = static_cast<std::uint32_t>(text.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        frame += static_cast<char>((size >> shift) & 0xff);
    }
    return frame + text;
}

Reply logReply(const std::string& text) {
    const std::string body = framed(text);
    return Reply{"HTTP/1.1 200 OK\r\nContent-Type: application/vnd.docker.raw-stream\r\n"
                 "Content-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n" + body,
                 nullptr};
}

std::string logsLine(const std::string& id) {
    return "GET /containers/" + id + "/logs?stdout=1&stderr=1&tail=500";
}

const std::vector<Spec> shop = {
    {"a1", "shop-web-1", "running", "shop", "web", "Up 2 hours (healthy)",
     R"([{"IP":"0.0.0.0","PrivatePort":80,"PublicPort":8080,"Type":"tcp"}])"},
    {"a2", "shop-db-1", "exited", "shop", "db", "Exited (0) 3 minutes ago"},
    {"b1", "blog-app-1", "running", "blog", "app"},
    {"s1", "scratchpad", "exited"},
    {"s2", "orphan", "running", "", "", "Up 1 second"},
};

// The screen over a model whose listings the test writes.
class ContainersViewFixture : public ::testing::Test {
protected:
    void list(const std::vector<Spec>& specs) {
        model.transport->answer(listLine, Reply::json(200, listing(specs)));
        ASSERT_TRUE(finish(model->refreshContainers()));
        test::drainEvents();
    }

    ContainersView& view() {
        if (!view_) {
            view_ = std::make_unique<ContainersView>(*model, workspace);
            test::applyPalette(view_.get(), test::Palette::dark);
            view_->resize(1100, 720);
            view_->show();
            test::drainEvents();
        }
        return *view_;
    }

    ContainerRow* row(const std::string& id) { return view().list()->rowFor(id); }

    std::vector<std::string> shownIDs() {
        std::vector<std::string> ids;
        for (const auto& group : view().shownGroups()) {
            for (const auto& container : group.containers) {
                ids.push_back(container.id);
            }
        }
        return ids;
    }

    ContainerGroupHeader* header(const std::string& project) {
        for (const auto& group : view().shownGroups()) {
            if (group.project.value_or("") == project) {
                return view().list()->headerFor(group);
            }
        }
        return nullptr;
    }

    QWidget* populated() { return view().inspector()->populated(); }

    template <typename T> T* inInspector(const char* name) {
        return populated() ? populated()->findChild<T*>(name) : nullptr;
    }

    QString logText() {
        auto* text = inInspector<QPlainTextEdit>("logText");
        return text ? text->toPlainText() : QString();
    }

    ModelHarness model;
    test::FakeWorkspace workspace;
    std::unique_ptr<ContainersView> view_;
};

// A Compose project named longer than the list is wide, in the window's narrowest detail column:
// its header cuts the name at its end with "…" and keeps the running count and the stack button
// whole beside it.
TEST_F(ContainersViewFixture, AGroupHeaderCutsALongProjectNameAndKeepsItsCountAndButton) {
    const std::string project =
        "internal-tools-and-dashboards-for-the-production-cluster-eu-west-1";
    list({{"p1", project + "-web-1", "running", project, "web"}});
    view().resize(1040 - 210, 622);
    test::drainEvents();
    ContainerGroupHeader* group = header(project);
    ASSERT_NE(group, nullptr);
    auto* name = group->findChild<ElidedLabel*>();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QString::fromStdString(project));
    EXPECT_TRUE(name->displayedText().endsWith(QStringLiteral("\u2026")))
        << name->displayedText().toStdString();
    EXPECT_LE(name->geometry().right(), group->countLabel()->geometry().left());
    EXPECT_GE(group->countLabel()->width(), group->countLabel()->sizeHint().width());
    ASSERT_NE(group->stackButton(), nullptr);
    EXPECT_TRUE(group->rect().contains(group->stackButton()->geometry()));
}

TEST_F(ContainersViewFixture, GroupsByProjectWithTheLooseContainersLast) {
    list(shop);
    ASSERT_EQ(view().shownGroups().size(), 3u);
    EXPECT_EQ(view().shownGroups()[0].project, "blog");
    EXPECT_EQ(view().shownGroups()[1].project, "shop");
    EXPECT_FALSE(view().shownGroups()[2].project);
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"b1", "a1", "a2", "s1", "s2"}));

    ContainerGroupHeader* shopHeader = header("shop");
    ASSERT_NE(shopHeader, nullptr);
    EXPECT_EQ(shopHeader->nameLabel()->text(), "shop");
    EXPECT_EQ(shopHeader->countLabel()->text(), "1/2 running");
    ASSERT_NE(shopHeader->stackButton(), nullptr);
    EXPECT_EQ(shopHeader->stackButton()->icon(), Lucide::square);
    EXPECT_EQ(shopHeader->stackButton()->accessibleName(), "Stop stack shop");

    ContainerGroupHeader* loose = header("");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->nameLabel()->text(), "Not in a stack");
    EXPECT_EQ(loose->stackButton(), nullptr);

    // A row shows its name, its image and its published ports; the monogram follows the service.
    ContainerRow* web = row("a1");
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->nameLabel()->text(), "shop-web-1");
    EXPECT_EQ(web->imageLabel()->text(), "localhost/busybox:latest");
    EXPECT_EQ(web->portsLabel()->text(), "0.0.0.0:8080->80/tcp");
    EXPECT_EQ(row("a2")->portsLabel()->text(), "");
    EXPECT_EQ(web->toggleButton()->icon(), Lucide::square);
    EXPECT_EQ(row("a2")->toggleButton()->icon(), Lucide::play);
    EXPECT_EQ(row("a2")->toggleButton()->accessibleName(), "Start shop-db-1");
}

// The screen groups and searches pointers into the model's list; its groups must be exactly
// those of the shared grouping and search rules.
TEST(ShownGroupTest, MatchesTheSharedGroupingAndSearch) {
    auto make = [](std::string id, std::optional<std::string> project, std::string image) {
        DockerContainerSummary c;
        c.id = std::move(id);
        c.names = std::vector<std::string>{"/" + c.id};
        c.image = std::move(image);
        if (project) {
            c.labels = std::map<std::string, std::string>{
                {DockerContainerSummary::composeProjectLabel, *project},
                {DockerContainerSummary::composeServiceLabel, "svc-" + c.id}};
        }
        return c;
    };
    const std::vector<DockerContainerSummary> containers = {
        make("w1", "web", "nginx:1"),          make("loose", std::nullopt, "redis:7"),
        make("b1", "Beta", "alpine"),          make("empty", std::string(), "nginx:2"),
        make("s1", "__standalone", "busybox"), make("w2", "web", "NGINX:edge"),
        make("u1", "\u00e9t\u00e9", "alpine"), make("a1", "alpha", "postgres"),
    };
    for (const QString query : {"", "   ", "nginx", "svc-", "web", "BETA", "zzz", "loose"}) {
        const auto expected =
            ResourceSearch::containerGroups(ContainerGroup::grouped(containers), query);
        std::vector<ContainerGroup> actual;
        for (const ShownGroup& group : ShownGroup::of(containers, query)) {
            actual.push_back(group.value());
        }
        EXPECT_EQ(actual, expected) << query.toStdString();
    }
}

TEST(ContainerRowTest, MonogramAndTint) {
    const std::pair<std::optional<std::string>, QString> cases[] = {
        {"web", "we"}, {"a1b2", "ab"}, {"x1", "x1"}, {"42", "42"}, {"", ""}, {std::nullopt, "sc"},
    };
    for (const auto& [service, expected] : cases) {
        DockerContainerSummary container;
        container.id = "c";
        container.names = std::vector<std::string>{"/scratch"};
        if (service) {
            container.labels = std::map<std::string, std::string>{
                {DockerContainerSummary::composeServiceLabel, *service}};
        }
        EXPECT_EQ(ContainerRow::tile(container), expected) << service.value_or("(none)");
    }
    EXPECT_EQ(ContainerRow::tileTint("web-1"), ContainerRow::tileTint("web-1"));
}

TEST_F(ContainersViewFixture, CollapsedGroupsKeepTheirHeaderAndSurviveRefreshes) {
    list(shop);
    ContainerGroupHeader* shopHeader = header("shop");
    ASSERT_NE(shopHeader, nullptr);
    EXPECT_EQ(shopHeader->chevron()->toolTip(), "Collapse group");
    shopHeader->chevron()->click();
    test::drainEvents();
    EXPECT_EQ(row("a1"), nullptr);
    EXPECT_EQ(row("a2"), nullptr);
    ASSERT_NE(header("shop"), nullptr);
    EXPECT_EQ(header("shop")->countLabel()->text(), "1/2 running");
    EXPECT_EQ(header("shop")->chevron()->icon(), Lucide::chevronRight);
    EXPECT_EQ(header("shop")->chevron()->accessibleName(), "Expand group shop");
    EXPECT_NE(row("b1"), nullptr);

    // The project goes away and comes back: still collapsed. A search keeps it collapsed too.
    list({shop[2], shop[3]});
    list(shop);
    EXPECT_EQ(row("a1"), nullptr);
    view().setSearchText("shop");
    EXPECT_EQ(row("a1"), nullptr);
    EXPECT_EQ(view().collapsedGroups(), std::set<std::string>{"shop"});

    header("shop")->chevron()->click();
    test::drainEvents();
    EXPECT_NE(row("a1"), nullptr);
}

TEST_F(ContainersViewFixture, SearchKeepsMatchingContainersAndSaysWhenNothingMatches) {
    list(shop);
    const std::pair<QString, std::vector<std::string>> cases[] = {
        {"", {"b1", "a1", "a2", "s1", "s2"}},
        {"  \n ", {"b1", "a1", "a2", "s1", "s2"}},
        {"SHOP", {"a1", "a2"}},                        // the project
        {"db", {"a2"}},                                // the service
        {"b1", {"b1"}},                                // the id
        {" busybox ", {"b1", "a1", "a2", "s1", "s2"}}, // the image, trimmed
        {"orph", {"s2"}},                              // the name
    };
    for (const auto& [query, ids] : cases) {
        view().setSearchText(query);
        EXPECT_EQ(shownIDs(), ids) << query.toStdString();
        EXPECT_EQ(view().currentPage(), view().inspector()->parentWidget());
    }

    view().setSearchText(" nothing here ");
    EXPECT_EQ(view().currentPage(), view().emptyPage());
    EXPECT_EQ(view().emptyView()->titleLabel()->text(), "No matching containers");
    EXPECT_EQ(view().emptyView()->descriptionLabel()->text(),
              QString::fromUtf8("Nothing matches \u201c nothing here \u201d."));

    view().setSearchText("");
    list({});
    EXPECT_EQ(view().currentPage(), view().emptyPage());
    EXPECT_EQ(view().emptyView()->titleLabel()->text(), "No containers");
    // Nothing listed because nothing answers: the empty state says so, not that nothing exists.
    model->setRuntimeState(RuntimeState::offline("Docker socket is not responding."));
    EXPECT_EQ(view().emptyView()->titleLabel()->text(), "Runtime unavailable");
    EXPECT_EQ(view().emptyView()->descriptionLabel()->text(),
              "Docker socket is not responding. Containers are listed here once the runtime "
              "answers.");
    model->setRuntimeState(RuntimeState::running());
    EXPECT_EQ(view().emptyView()->titleLabel()->text(), "No containers");

    // A failed listing shows its error in place of everything.
    model->setContainersErrorMessage("Containers could not be listed: boom");
    EXPECT_EQ(view().currentPage()->findChild<MessageCard*>(), view().errorCard());
    EXPECT_EQ(view().errorCard()->titleLabel()->text(), "Containers could not be listed: boom");
    // A new list while the error shows is taken in behind it (the list never points into a
    // list the model has replaced).
    list(shop);
    model->setContainersErrorMessage("Containers could not be listed: boom");
    auto fewer = model->containers();
    fewer.resize(1);
    model->setContainers(fewer);
    EXPECT_EQ(view().errorCard()->titleLabel()->text(), "Containers could not be listed: boom");
    EXPECT_EQ(shownIDs(), std::vector<std::string>{"a1"});
    model->setContainersErrorMessage(std::nullopt);
    EXPECT_EQ(view().currentPage(), view().inspector()->parentWidget());
}

// The screen opens before the first listing arrives: the list and the inspector are made with
// the first container listed and take up what was chosen before them.
TEST_F(ContainersViewFixture, TheListAndTheInspectorAreMadeWithTheFirstListedContainer) {
    model->setSelectedContainerID("a2");
    EXPECT_EQ(view().list(), nullptr);
    EXPECT_EQ(view().inspector(), nullptr);
    EXPECT_EQ(view().currentPage(), view().emptyPage());
    EXPECT_TRUE(view().shownGroups().empty());
    view().toggleGroup("shop");

    list(shop);
    ASSERT_NE(view().inspector(), nullptr);
    EXPECT_EQ(view().currentPage(), view().inspector()->parentWidget());
    ASSERT_TRUE(populated());
    EXPECT_EQ(inInspector<ElidedLabel>("inspectorName")->text(), "shop-db-1");
    EXPECT_EQ(row("a2"), nullptr); // its group was collapsed before the list existed
    EXPECT_NE(row("b1"), nullptr);

    list({});
    EXPECT_EQ(view().currentPage(), view().emptyPage());
    EXPECT_TRUE(view().shownGroups().empty());
}

TEST_F(ContainersViewFixture, SelectionLivesInTheModelAndSurvivesARefresh) {
    list(shop);
    EXPECT_FALSE(populated());
    test::clickAt(row("a2"), QPoint(100, 22));
    EXPECT_EQ(model->selectedContainerID(), "a2");
    EXPECT_TRUE(row("a2")->isSelected());
    EXPECT_TRUE(row("a2")->row()->isSelected());
    ASSERT_TRUE(populated());
    EXPECT_EQ(inInspector<ElidedLabel>("inspectorTitle")->text(), "db");
    EXPECT_EQ(inInspector<ElidedLabel>("inspectorName")->text(), "shop-db-1");

    // A search that hides it keeps it in the inspector; a listing without it drops it.
    view().setSearchText("blog");
    EXPECT_TRUE(populated());
    list(shop);
    EXPECT_EQ(model->selectedContainerID(), "a2");
    EXPECT_TRUE(populated());
    list({shop[0], shop[2]});
    EXPECT_FALSE(model->selectedContainerID());
    EXPECT_FALSE(populated());
}

TEST_F(ContainersViewFixture, OneChangedContainerRedrawsOnlyItsRow) {
    list(shop);
    std::map<std::string, ContainerRow*> before;
    for (const auto& id : shownIDs()) {
        before[id] = row(id);
    }
    auto changed = shop;
    changed[1].state = "running";
    changed[1].status = "Up 1 second";
    list(changed);
    for (const auto& id : shownIDs()) {
        EXPECT_EQ(row(id), before[id]) << id; // the same widgets, kept by id
    }
    EXPECT_EQ(row("a2")->toggleButton()->icon(), Lucide::square);
    EXPECT_EQ(header("shop")->countLabel()->text(), "2/2 running");
}

TEST_F(ContainersViewFixture, ALongListBuildsOnlyTheRowsInView) {
    std::vector<Spec> many;
    for (int i = 0; i < 1000; ++i) {
        many.push_back({"id" + std::to_string(i), "svc-" + std::to_string(i), "running",
                        "project-" + std::to_string(i / 20)});
    }
    list(many);
    EXPECT_EQ(view().list()->contentHeight(), 50 * 26 + 1000 * 44);
    EXPECT_LT(view().list()->liveWidgetCount(), 40u);
    // Scrolling to the end builds the rows there.
    view().list()->scrollToContainer("id999");
    ASSERT_NE(row("id999"), nullptr);
    EXPECT_EQ(row("id0"), nullptr);
    EXPECT_LT(view().list()->liveWidgetCount(), 40u);
}

TEST_F(ContainersViewFixture, TheInspectorIsKeyedByContainerID) {
    list(shop);
    model->setSelectedContainerID("a1");
    view().inspector()->setTab(Tab::logs);
    EXPECT_EQ(model.transport->waitForHeld(), logsLine("a1"));
    EXPECT_TRUE(inInspector<QWidget>("logsView"));
    model.transport->release(logReply("listening on :80\n"));
    ASSERT_TRUE(test::runUntil([&] { return logText() == "listening on :80\n"; }));

    // A new record of the same container: the header redraws, the log stays and is not read.
    auto changed = shop;
    changed[0].status = "Up 2 hours (unhealthy)";
    const auto requestsBefore = model.transport->requests().size();
    list(changed);
    EXPECT_EQ(inInspector<QLabel>("inspectorPill")->text(), "unhealthy");
    EXPECT_EQ(logText(), "listening on :80\n");
    EXPECT_EQ(model.transport->requests().size(), requestsBefore + 1); // the listing alone

    // Another container loads its own log; so does coming back to the tab.
    model->setSelectedContainerID("b1");
    EXPECT_EQ(model.transport->waitForHeld(), logsLine("b1"));
    model.transport->release(logReply(""));
    ASSERT_TRUE(test::runUntil([&] { return logText() == "No log output."; }));
    view().inspector()->setTab(Tab::stats);
    view().inspector()->setTab(Tab::logs);
    EXPECT_EQ(model.transport->waitForHeld(), logsLine("b1"));
    model.transport->release(Reply::json(500, R"({"message":"gone"})"));
    ASSERT_TRUE(test::runUntil([&] { return logText().startsWith("Logs could not be read: "); }));
    EXPECT_EQ(view().inspectorTab(), Tab::logs);
}

// Where the cursor stands on screen before each of `positions` in a block of a text view.
std::vector<qreal> cursorXs(QPlainTextEdit* text, int blockNumber,
                            const std::vector<int>& positions) {
    const QTextBlock block = text->document()->findBlockByNumber(blockNumber);
    text->document()->documentLayout()->blockBoundingRect(block); // lays the block out
    std::vector<qreal> xs;
    for (const int position : positions) {
        xs.push_back(block.layout()->lineForTextPosition(position).cursorToX(position));
    }
    return xs;
}

// A log line reads left to right whatever it holds: a right-to-left override does not turn what
// follows it around, and a line that starts in Hebrew starts at the left edge.
TEST_F(ContainersViewFixture, LogLinesAreLaidOutLeftToRight) {
    list(shop);
    model->setSelectedContainerID("a1");
    view().inspector()->setTab(Tab::logs);
    EXPECT_EQ(model.transport->waitForHeld(), logsLine("a1"));
    model.transport->release(logReply("\u202Etxt.exe is a file\n\u05E9\u05DC\u05D5\u05DD world\n"));
    ASSERT_TRUE(test::runUntil([&] { return logText().contains("world"); }));
    auto* text = inInspector<QPlainTextEdit>("logText");
    // After the override (and the end of it that closes it at once): "txt.exe".
    const QString first = text->document()->findBlockByNumber(0).text();
    const int t = static_cast<int>(first.indexOf('t'));
    const auto overridden = cursorXs(text, 0, {t, t + 1, t + 2, t + 3});
    EXPECT_TRUE(std::is_sorted(overridden.begin(), overridden.end()) &&
                overridden.front() < overridden.back())
        << first.toStdString();
    // "world" stands right of the Hebrew word before it.
    const auto hebrewFirst = cursorXs(text, 1, {0, 5});
    EXPECT_GT(hebrewFirst[1], hebrewFirst[0]);
}

TEST_F(ContainersViewFixture, ARowsLogsButtonSelectsItAndShowsItsLog) {
    list(shop);
    model->setSelectedContainerID("a1");
    row("b1")->logsButton()->click();
    EXPECT_EQ(model->selectedContainerID(), "b1");
    EXPECT_EQ(view().inspectorTab(), Tab::logs);
    EXPECT_EQ(model.transport->waitForHeld(), logsLine("b1"));
    model.transport->release(logReply("hello from b1\n"));
    ASSERT_TRUE(test::runUntil([&] { return logText() == "hello from b1\n"; }));
}

TEST_F(ContainersViewFixture, TheTabBarSwitchesTabsAndThePressedTabStaysShown) {
    list(shop);
    model->setSelectedContainerID("a2");
    auto tabButton = [&](const QString& title) -> QAbstractButton* {
        for (auto* button : populated()->findChildren<QAbstractButton*>()) {
            if (button->accessibleName() == title) {
                return button;
            }
        }
        return nullptr;
    };
    ASSERT_NE(tabButton("Ports"), nullptr);
    tabButton("Ports")->click();
    EXPECT_EQ(view().inspectorTab(), Tab::ports);
    EXPECT_NE(populated()->findChild<QLabel*>("portsHeading"), nullptr);
    tabButton("Ports")->click();
    EXPECT_EQ(view().inspectorTab(), Tab::ports);
    EXPECT_NE(populated()->findChild<QLabel*>("portsHeading"), nullptr);
    tabButton("Stats")->click();
    EXPECT_EQ(view().inspectorTab(), Tab::stats);
    EXPECT_NE(inInspector<InspectorStatBlock>("tabContent"), nullptr);
    // The tab belongs to the screen: another selection keeps it.
    tabButton("Ports")->click();
    model->setSelectedContainerID("b1");
    EXPECT_NE(populated()->findChild<QLabel*>("portsHeading"), nullptr);
}

TEST_F(ContainersViewFixture, StatsShowTheRecordWithDashesForWhatIsMissing) {
    list(shop);
    model->setSelectedContainerID("s1");
    auto* stats = inInspector<InspectorStatBlock>("tabContent");
    ASSERT_NE(stats, nullptr);
    ASSERT_EQ(stats->rowCount(), 6);
    const QString expected[][2] = {
        {"Status", "exited"},      {"Container ID", "s1"}, {"Image", "localhost/busybox:latest"},
        {"Command", "sleep 3600"}, {"Stack", "\u2014"},    {"Network", "\u2014"},
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(stats->keyLabel(i)->text(), expected[i][0]);
        EXPECT_EQ(stats->valueLabel(i)->text(), expected[i][1]) << i;
    }
    EXPECT_EQ(inInspector<ElidedLabel>("inspectorTitle")->text(), "scratchpad");
    EXPECT_EQ(inInspector<QLabel>("inspectorPill")->text(), "stopped");
    // A short title is shown whole beside its pill.
    EXPECT_EQ(inInspector<ElidedLabel>("inspectorTitle")->displayedText(), "scratchpad");
    model->setSelectedContainerID("a1");
    test::drainEvents();
    EXPECT_EQ(inInspector<ElidedLabel>("inspectorTitle")->displayedText(), "web");
}

// The group chevrons are small glyphs: their colour stands out on the header in both palettes.
TEST_F(ContainersViewFixture, GroupChevronsStandOutOnTheirHeader) {
    list(shop);
    for (const test::Palette palette : {test::Palette::dark, test::Palette::light}) {
        test::applyPalette(&view(), palette);
        const AppTheme theme = AppTheme::of(&view());
        const QColor fill = test::over(TextStyle::withOpacity(theme.sidebarBackground, 0.72),
                                       theme.windowBackground);
        EXPECT_GE(test::contrast(test::over(header("shop")->chevron()->color(), fill), fill), 3);
    }
}

// A command or reference with no break in it wraps anywhere inside the card: the card never
// grows past the inspector, and every key and value stays in sight.
TEST(ContainerInspectorTest, LongUnbrokenValuesWrapInsideTheInspector) {
    test::ModelHarness model;
    test::FakeWorkspace workspace;
    auto container = test::realisticContainers().front();
    container.command = "/usr/local/bin/entrypoint--config=/etc/customer-portal/" +
                        std::string(140, 'x') + "--verbose";
    container.image =
        "registry.example.internal:5000/customer-portal/frontend-web-with-a-long-"
        "name@sha256:3f9c2a71b8e04d6c9a1e5f7b2c8d0e4f6a1b3c5d7e9f0a2b4c6d8e0f1a3b5c7d";
    ContainerInspector inspector(*model, workspace);
    inspector.resize(404, 680);
    inspector.setContainer(container);
    inspector.show();
    test::drainEvents();
    auto* stats = inspector.findChild<InspectorStatBlock*>("tabContent");
    ASSERT_NE(stats, nullptr);
    const QRect visible(stats->viewport()->mapTo(&inspector, QPoint(0, 0)),
                        stats->viewport()->size());
    EXPECT_LE(stats->widget()->width(), stats->viewport()->width());
    for (int row = 0; row < stats->rowCount(); ++row) {
        for (QWidget* label : {static_cast<QWidget*>(stats->keyLabel(row)),
                               static_cast<QWidget*>(stats->valueLabel(row))}) {
            const QRect at(label->mapTo(&inspector, QPoint(0, 0)), label->size());
            EXPECT_GE(at.left(), visible.left()) << row;
            EXPECT_LE(at.right(), visible.right()) << row;
        }
    }
    // Wrapped, not cut: the whole text is still there to select and copy.
    EXPECT_EQ(stats->valueLabel(3)->text(), QString::fromStdString(*container.command));
    EXPECT_GT(stats->valueLabel(3)->height(), 3 * stats->valueLabel(0)->fontMetrics().height());
}

TEST(ContainerInspectorTest, PillFollowsHealthThenState) {
    const std::tuple<std::optional<std::string>, std::optional<std::string>, const char*> cases[] =
        {
            {"Up 2 hours (unhealthy)", "running", "unhealthy"},
            {"Up 3 minutes (healthy)", "running", "healthy"},
            {"Up 1 hour (UNHEALTHY)", "running", "unhealthy"},
            {"Up 5 seconds (health: starting)", "running", "running"},
            {std::nullopt, "Running", "running"},
            {std::nullopt, "exited", "stopped"},
            {std::nullopt, std::nullopt, "stopped"},
        };
    for (const auto& [status, state, pill] : cases) {
        DockerContainerSummary container;
        container.id = "c";
        container.status = status;
        container.state = state;
        EXPECT_EQ(ContainerInspector::pillTitle(container), pill) << status.value_or("-");
    }
    const AppTheme& theme = AppTheme::dark();
    EXPECT_EQ(ContainerInspector::pillForeground("unhealthy", theme), theme.destructive);
    EXPECT_EQ(ContainerInspector::pillForeground("running", theme), QColor(134, 239, 172));
    EXPECT_EQ(ContainerInspector::pillForeground("stopped", theme), theme.textSecondary);
    // The pale green of the dark palette vanishes on the light one's pale fill: each palette
    // draws the good news in a green that reads on it.
    for (const AppTheme* palette : {&AppTheme::dark(), &AppTheme::light()}) {
        for (const char* pill : {"running", "healthy"}) {
            const QColor fill = test::over(ContainerInspector::pillBackground(pill, *palette),
                                           palette->windowBackground);
            EXPECT_GE(
                test::contrast(test::over(ContainerInspector::pillForeground(pill, *palette), fill),
                               fill),
                4.5)
                << pill << (palette == &AppTheme::light() ? " light" : " dark");
        }
    }

    EXPECT_EQ(ContainerInspector::tabFromTitle("Logs"), Tab::logs);
    EXPECT_EQ(ContainerInspector::tabFromTitle("logs"), std::nullopt);
}

// The listing names a published range by its first port alone (podman's does): the tab shows the
// record's ports at once and every port once the container's inspection is read.
TEST_F(ContainersViewFixture, ThePortsTabShowsEveryPortTheInspectionLists) {
    auto specs = shop;
    specs[0].ports = R"([{"PrivatePort":9000,"PublicPort":19000,"Type":"tcp"}])";
    specs[2].ports = R"([{"IP":"0.0.0.0","PrivatePort":80,"PublicPort":8080,"Type":"tcp"}])";
    list(specs);
    const auto summaries = [&] {
        QStringList out;
        for (auto* label : populated()->findChildren<QLabel*>("portSummary")) {
            out.append(label->text());
        }
        return out;
    };
    model->setSelectedContainerID("a1");
    view().inspector()->setTab(Tab::ports);
    EXPECT_EQ(model.transport->waitForHeld(), "GET /containers/a1/json");
    EXPECT_EQ(summaries(), QStringList{"19000->9000/tcp"});
    model.transport->release(Reply::json(200, R"({"Id":"a1","NetworkSettings":{"Ports":{
        "9000/tcp":[{"HostIp":"","HostPort":"19000"}],"9001/tcp":[{"HostIp":"","HostPort":"19001"}],
        "7000/udp":null}}})"));
    const QStringList all = {"7000/udp", "19000->9000/tcp", "19001->9001/tcp"};
    ASSERT_TRUE(test::runUntil([&] { return summaries() == all; }));

    // A new record with the same ports keeps them and reads nothing again.
    const auto requestsBefore = model.transport->requests().size();
    specs[0].status = "Up 3 hours";
    list(specs);
    EXPECT_EQ(summaries(), all);
    EXPECT_EQ(model.transport->requests().size(), requestsBefore + 1); // the listing alone

    // An inspection that fails leaves the record's ports.
    model->setSelectedContainerID("b1");
    EXPECT_EQ(model.transport->waitForHeld(), "GET /containers/b1/json");
    model.transport->release(Reply::json(500, R"({"message":"gone"})"));
    test::drainEvents();
    EXPECT_EQ(summaries(), QStringList{"0.0.0.0:8080->80/tcp"});

    // A range of thousands of ports: the first hundred, and how many more there are.
    std::string range;
    for (int port = 10000; port <= 20000; ++port) {
        range += (range.empty() ? "" : ",") + std::string("\"") + std::to_string(port) +
                 "/udp\":[{\"HostPort\":\"" + std::to_string(port) + "\"}]";
    }
    model->setSelectedContainerID("s2");
    EXPECT_EQ(model.transport->waitForHeld(), "GET /containers/s2/json");
    model.transport->release(
        Reply::json(200, R"({"Id":"s2","NetworkSettings":{"Ports":{)" + range + "}}}"));
    ASSERT_TRUE(test::runUntil([&] { return summaries().size() == 100; }));
    EXPECT_EQ(summaries().front(), "10000->10000/udp");
    EXPECT_EQ(summaries().back(), "10099->10099/udp");
    auto* more = populated()->findChild<QLabel*>("morePorts");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), "9901 more ports not shown");
}

TEST_F(ContainersViewFixture, OpenUsesTheLoopbackAddressForEveryBoundAddress) {
    auto specs = shop;
    specs[0].ports = R"([{"IP":"0.0.0.0","PrivatePort":80,"PublicPort":8080,"Type":"tcp"},
        {"IP":"::","PrivatePort":80,"PublicPort":8081,"Type":"tcp"},
        {"IP":"192.168.1.20","PrivatePort":53,"PublicPort":5353,"Type":"udp"},
        {"PrivatePort":443,"Type":"tcp"},
        {"IP":"0.0.0.0","PrivatePort":9,"PublicPort":0,"Type":"tcp"}])";
    list(specs);
    model->setSelectedContainerID("a1");
    view().inspector()->setTab(Tab::ports);
    QList<QAbstractButton*> opens;
    for (auto* button : populated()->findChildren<QAbstractButton*>()) {
        if (button->text() == "Open") {
            opens.append(button);
        }
    }
    ASSERT_EQ(opens.size(), 4); // the container-only port has none
    for (auto* open : opens) {
        open->click();
    }
    const std::vector<QUrl> expected = {QUrl("http://127.0.0.1:8080"),
                                        QUrl("http://127.0.0.1:8081"),
                                        QUrl("http://127.0.0.1:5353"), QUrl("http://127.0.0.1:0")};
    EXPECT_EQ(workspace.openedUrls, expected);
    EXPECT_EQ(ContainerInspector::openAddress(70000), std::nullopt);
    EXPECT_EQ(ContainerInspector::openAddress(-1), std::nullopt);

    QStringList summaries;
    for (auto* label : populated()->findChildren<QLabel*>("portSummary")) {
        summaries.append(label->text());
    }
    EXPECT_EQ(summaries, (QStringList{"0.0.0.0:8080->80/tcp", ":::8081->80/tcp",
                                      "192.168.1.20:5353->53/udp", "443/tcp", "0.0.0.0:0->9/tcp"}));

    model->setSelectedContainerID("a2");
    EXPECT_NE(populated()->findChild<QLabel*>("portsHeading"), nullptr);
    bool saysNone = false;
    for (auto* label : populated()->findChildren<QLabel*>()) {
        saysNone |= label->text() == "No published ports";
    }
    EXPECT_TRUE(saysNone);
}

// Which controls are enabled, for each runtime state and with the container busy.
TEST_F(ContainersViewFixture, ButtonsFollowTheRuntimeStateAndTheBusyMarkers) {
    list(shop);
    model->setSelectedContainerID("a1");
    struct Case {
        RuntimeState state;
        bool changes;
        bool logs;
    };
    const Case cases[] = {
        {RuntimeState::running(), true, true},
        {RuntimeState::degraded({}), true, true},
        {RuntimeState::detached("/gone"), true, true},
        {RuntimeState::foreignBridge("/other.sock"), false, true},
        {RuntimeState::offline("down"), false, false},
        {RuntimeState::starting(), false, false},
        {RuntimeState::unknown(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.rendering());
        model->setRuntimeState(c.state);
        for (const std::string id : {"a1", "s1"}) {
            EXPECT_EQ(row(id)->toggleButton()->isEnabled(), c.changes);
            EXPECT_EQ(row(id)->deleteButton()->isEnabled(), c.changes);
            EXPECT_EQ(row(id)->logsButton()->isEnabled(), c.logs);
        }
        EXPECT_EQ(header("shop")->stackButton()->isEnabled(), c.changes);
        const auto actions = populated()->findChildren<InspectorAction*>();
        ASSERT_EQ(actions.size(), 3);
        for (auto* action : actions) {
            EXPECT_EQ(action->isEnabled(), c.changes) << action->title().toStdString();
        }
    }

    model->setRuntimeState(RuntimeState::running());
    model->setBusyContainerIDs({"a1"});
    EXPECT_FALSE(row("a1")->toggleButton()->isEnabled());
    EXPECT_FALSE(row("a1")->logsButton()->isEnabled());
    EXPECT_FALSE(row("a1")->deleteButton()->isEnabled());
    EXPECT_TRUE(row("a2")->toggleButton()->isEnabled());
    for (auto* action : populated()->findChildren<InspectorAction*>()) {
        EXPECT_FALSE(action->isEnabled());
    }
    EXPECT_TRUE(header("shop")->stackButton()->isEnabled());
    model->setBusyContainerIDs({});
    model->setBusyResource("blog");
    EXPECT_FALSE(header("shop")->stackButton()->isEnabled());
    EXPECT_TRUE(row("a1")->toggleButton()->isEnabled());

    // Stop on a running container is plain, Start on a stopped one prominent.
    model->setBusyResource(std::nullopt);
    auto titled = [&](const QString& title) -> InspectorAction* {
        for (auto* action : populated()->findChildren<InspectorAction*>()) {
            if (action->title() == title) {
                return action;
            }
        }
        return nullptr;
    };
    ASSERT_NE(titled("Stop"), nullptr);
    EXPECT_FALSE(titled("Stop")->isProminent());
    model->setSelectedContainerID("a2");
    ASSERT_NE(titled("Start"), nullptr);
    EXPECT_TRUE(titled("Start")->isProminent());
}

TEST_F(ContainersViewFixture, DeleteAsksFirstAndRemovesOnce) {
    list(shop);
    ContainerRow* db = row("a2");
    db->deleteButton()->click();
    ASSERT_NE(db->deleteConfirmation(), nullptr);
    ASSERT_NE(db->deleteConfirmation()->dialog(), nullptr);
    EXPECT_EQ(db->deleteConfirmation()->titleLabel()->text(), "Delete container shop-db-1?");
    db->deleteConfirmation()->cancelButton()->click();
    test::drainEvents();
    EXPECT_FALSE(db->isConfirmingDelete());
    EXPECT_EQ(model.transport->requests().size(), 1u); // the listing only

    model.transport->answer("DELETE /containers/a2?force=1", Reply::empty(204));
    db->deleteButton()->click();
    db->deleteButton()->click(); // a second press while it asks opens nothing more
    db->deleteConfirmation()->confirmButton()->click();
    ASSERT_TRUE(test::runUntil([&] {
        return !model->busyContainerIDs().contains("a2") &&
               model->containerMessage() == "Removed shop-db-1.";
    }));
    test::drainEvents();
    const auto requests = model.transport->requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "DELETE /containers/a2?force=1"), 1);
    EXPECT_TRUE(view().messageCard()->isVisibleTo(&view()));
    EXPECT_EQ(view().messageCard()->titleLabel()->text(), "Removed shop-db-1.");

    // The inspector asks the same question.
    model->setSelectedContainerID("a1");
    for (auto* action : populated()->findChildren<InspectorAction*>()) {
        if (action->title() == "Delete") {
            action->click();
        }
    }
    auto* dialog = populated()->findChild<QDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
}

TEST_F(ContainersViewFixture, GroupActionsWorkOnTheSearchedGroup) {
    std::vector<Spec> specs = {
        {"w1", "shop-web-1", "running", "shop", "web"},
        {"w2", "shop-web-2", "exited", "shop", "web"},
        {"d1", "shop-db-1", "running", "shop", "db"},
        {"d2", "shop-db-2", "running", "shop", "db"},
    };
    list(specs);
    view().setSearchText("web");
    EXPECT_EQ(header("shop")->countLabel()->text(), "1/2 running");
    model.transport->answer("POST /containers/w1/stop", Reply::empty(204));
    header("shop")->stackButton()->click();
    ASSERT_TRUE(test::runUntil([&] { return !model->busyResource(); }));
    const auto requests = model.transport->requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "POST /containers/w1/stop"), 1);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "POST /containers/d1/stop"), 0);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "POST /containers/d2/stop"), 0);
}

TEST_F(ContainersViewFixture, RowStartCallsTheModel) {
    list(shop);
    model.transport->answer("POST /containers/a2/start", Reply::empty(204));
    row("a2")->toggleButton()->click();
    ASSERT_TRUE(test::runUntil([&] { return model->containerMessage() == "shop-db-1 is ready."; }));
}

} // namespace
} // namespace tidewell
