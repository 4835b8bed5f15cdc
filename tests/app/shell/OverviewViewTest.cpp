#include "app/shell/OverviewView.h"

#include "app/resources/ContainerRow.h"
#include "app/resources/RowActionButton.h"
#include "app/resources/SelectableResourceRow.h"
#include "app/shell/ElidedLabel.h"
#include "app/shell/EmptyResourceView.h"
#include "app/shell/LucideIcon.h"
#include "app/shell/MessageCard.h"
#include "app/shell/MetricCard.h"
#include "app/shell/OutputCard.h"
#include "app/shell/WrappingTextView.h"
#include "tests/app/support/MessageReach.h"
#include "tests/app/support/ModelHarness.h"
#include "tests/app/support/QtPrinting.h"
#include "tests/app/support/Screenshot.h"
#include "tests/app/support/WidgetEvents.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

DockerImageSummary imageRecord(const std::string& id) {
    DockerImageSummary result;
    result.id = id;
    return result;
}

using test::ModelHarness;
using Reply = test::SteppedTransport::Reply;

DockerContainerSummary container(const std::string& id, bool running) {
    DockerContainerSummary record;
    record.id = id;
    record.names = std::vector<std::string>{"/" + id};
    record.image = "localhost/busybox:latest";
    record.state = running ? "running" : "exited";
    return record;
}

RuntimeHealthSnapshot snapshot(std::optional<std::string> api, std::optional<std::string> arch) {
    RuntimeHealthSnapshot result;
    result.pingOK = true;
    result.version.apiVersion = std::move(api);
    result.version.version = "4.3.1";
    result.info.architecture = std::move(arch);
    return result;
}

class OverviewFixture : public ::testing::Test {
protected:
    OverviewView& view() {
        if (!view_) {
            view_ = std::make_unique<OverviewView>(*model);
            test::applyPalette(view_.get(), test::Palette::dark);
            view_->resize(1000, 900);
            view_->show();
            test::drainEvents();
        }
        return *view_;
    }

    ModelHarness model;
    std::unique_ptr<OverviewView> view_;
};

TEST_F(OverviewFixture, TheHeroFollowsTheRuntimeState) {
    const std::string socket = "/tmp/tidewell-test/container.sock";
    struct Case {
        RuntimeState state;
        std::optional<RuntimeHealthSnapshot> snapshot;
        Lucide icon;
        QString title;
        QString detail;
    };
    const Case cases[] = {
        {RuntimeState::running(), snapshot(std::nullopt, "aarch64"), Lucide::circleCheck,
         "Runtime ready",
         QString::fromUtf8("Docker API unknown \u00b7 aarch64 \u00b7 ") + socket.c_str()},
        {RuntimeState::running(), snapshot("1.41", std::nullopt), Lucide::circleCheck,
         "Runtime ready",
         QString::fromUtf8("Docker API 1.41 \u00b7 unknown \u00b7 ") + socket.c_str()},
        {RuntimeState::offline("The socket is gone."), std::nullopt, Lucide::triangleAlert,
         "Runtime unavailable", "The socket is gone."},
        {RuntimeState::starting(), snapshot("1.41", "x86_64"), Lucide::loader,
         QString::fromUtf8("Starting runtime\u2026"),
         "Waiting for the Docker socket to accept connections."},
        {RuntimeState::unknown(), std::nullopt, Lucide::circleQuestion, "Runtime status unknown",
         "Apple Container with a Docker-compatible socket."},
        {RuntimeState::detached("/Volumes/gone"), std::nullopt, Lucide::hardDrive,
         "Runtime storage is missing",
         QString::fromStdString(*RuntimeState::detached("/Volumes/gone").detail())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.rendering());
        model->setRuntimeState(c.state);
        model->setSnapshot(c.snapshot);
        EXPECT_EQ(view().heroIcon()->icon(), c.icon);
        EXPECT_EQ(view().heroTitle()->text(), c.title);
        EXPECT_EQ(view().heroDetailLabel()->text(), c.detail);
    }
}

TEST_F(OverviewFixture, TheEngineCardShowsUnknownsOrTheStartHint) {
    model->setRuntimeState(RuntimeState::offline("down"));
    EXPECT_TRUE(view().engineHint()->isVisibleTo(&view()));
    EXPECT_EQ(view().engineHint()->text(),
              "Start the runtime from the sidebar to inspect engine details.");
    EXPECT_EQ(view().engineValue("Docker API"), nullptr);
    // Up, before the engine's report has come in: nothing to start.
    model->setRuntimeState(RuntimeState::running());
    EXPECT_EQ(view().engineHint()->text(),
              "Engine details appear here as soon as the runtime reports them.");

    model->setSnapshot(snapshot(std::nullopt, "aarch64"));
    EXPECT_FALSE(view().engineHint()->isVisibleTo(&view()));
    ASSERT_NE(view().engineValue("Docker API"), nullptr);
    EXPECT_EQ(view().engineValue("Docker API")->text(), "Unknown");
    EXPECT_EQ(view().engineValue("Engine")->text(), "4.3.1");
    EXPECT_EQ(view().engineValue("Architecture")->text(), "aarch64");
    EXPECT_EQ(view().engineValue("Docker socket")->text(), "/tmp/tidewell-test/container.sock");
    EXPECT_TRUE(view().engineValue("Docker socket")->textInteractionFlags() &
                Qt::TextSelectableByMouse);
}

TEST_F(OverviewFixture, TilesCountTheListsAndTheImageStorage) {
    model->setContainers({container("a", true), container("b", false), container("c", true)});
    model->setImages({imageRecord("sha256:1"), imageRecord("sha256:2")});
    auto values = [&] {
        QStringList texts;
        for (MetricCard* card : view().metrics()) {
            texts.append(card->valueLabel()->text());
        }
        return texts;
    };
    EXPECT_EQ(values(), (QStringList{"3", "2", "2", "0", QString::fromUtf8("\u2014")}));
    model->setDiskUsage(DockerDiskUsage{});
    EXPECT_EQ(values().last(), QString::fromUtf8("\u2014"));
    DockerDiskUsage usage;
    usage.layersSize = 1500;
    model->setDiskUsage(usage);
    EXPECT_EQ(values().last(), "1.5 kB");
    usage.layersSize = -1;
    model->setDiskUsage(usage);
    EXPECT_EQ(values().last(), QString::fromUtf8("\u2014"));

    // podman: no layer size, and one entry for each tag of an image.
    DockerImageSummary tagged = imageRecord("a");
    tagged.size = 2100000;
    DockerImageSummary other = imageRecord("b");
    other.size = 400000;
    usage.layersSize = 0;
    usage.images = {tagged, tagged, other};
    model->setDiskUsage(usage);
    EXPECT_EQ(values().last(), "2.5 MB");
}

TEST_F(OverviewFixture, RecentContainersAreTheFirstFiveOrAnEmptyState) {
    EXPECT_TRUE(view().emptyView()->isVisibleTo(&view()));
    EXPECT_EQ(view().totalLabel()->text(), "0 total");
    EXPECT_TRUE(view().recentRows().empty());

    std::vector<DockerContainerSummary> seven;
    for (int i = 0; i < 7; ++i) {
        seven.push_back(container("c" + std::to_string(i), i % 2 == 0));
    }
    model->setContainers(seven);
    EXPECT_FALSE(view().emptyView()->isVisibleTo(&view()));
    EXPECT_EQ(view().totalLabel()->text(), "7 total");
    const auto rows = view().recentRows();
    ASSERT_EQ(rows.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[i]->container().id, "c" + std::to_string(i));
    }
    // A new listing with one changed record keeps the rows.
    seven[1].state = "running";
    model->setContainers(seven);
    EXPECT_EQ(view().recentRows(), rows);
    EXPECT_EQ(rows[1]->toggleButton()->icon(), Lucide::square);

    // Clicking a row selects it for the containers screen.
    test::clickAt(rows[2], QPoint(80, 22));
    EXPECT_EQ(model->selectedContainerID(), "c2");
    EXPECT_TRUE(rows[2]->row()->isSelected());
}

TEST_F(OverviewFixture, MessagesComeInTheirOrderBetweenTilesAndContainers) {
    EXPECT_TRUE(view().shownCards().empty());
    model->setContainerOutput("hello\n");
    model->setResourceMessage("Pulled alpine.");
    model->setContainerMessage("web is ready.");
    const auto cards = view().shownCards();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0], view().containerMessageCard());
    EXPECT_EQ(cards[1], view().resourceMessageCard());
    EXPECT_EQ(cards[2], view().outputCard());
    EXPECT_EQ(view().containerMessageCard()->titleLabel()->text(), "web is ready.");
    EXPECT_EQ(view().outputCard()->titleLabel()->text(), "Last output");
    EXPECT_EQ(view().outputCard()->outputView()->text(), "hello\n");
}

// An engine's long answer in every message of the overview, in the window's least size: the
// page scrolls, so every line of every card can be brought into view, and so can the recent
// containers below them.
TEST(OverviewLongMessagesTest, EveryLineStaysReachableInTheWindowsLeastSize) {
    for (const bool longText : {true, false}) {
        ModelHarness model;
        model->setContainers({container("web", true), container("db", false)});
        model->setContainerMessage(longText ? test::longEngineMessage("Container failed: web")
                                            : "web is ready.");
        model->setResourceMessage(longText ? test::longEngineMessage("Action failed: prune")
                                           : "Pulled alpine.");
        model->setContainerOutput(longText ? test::longEngineMessage("hello") : "hello\nworld");
        auto* view = new OverviewView(*model);
        test::ScreenSlot slot(view);
        for (const auto palette : {test::Palette::dark, test::Palette::light}) {
            const QString picture = longText ? "overview-long-messages" : "overview-short-messages";
            EXPECT_FALSE(test::isBlank(
                test::writeScreenshot(&slot, picture, palette, test::leastScreenSize)));
            test::drainEvents();
            ASSERT_EQ(view->height(), test::leastScreenSize.height());
            EXPECT_EQ(test::shownMessages(view).size(), 3u);
            EXPECT_EQ(test::unreachableMessages(view), std::vector<std::string>{}) << longText;
        }
    }
}

TEST_F(OverviewFixture, LogsOnARecentContainerLoadThemIntoTheModel) {
    model->setContainers({container("web", true)});
    view().recentRows()[0]->logsButton()->click();
    EXPECT_EQ(model.transport->waitForHeld(),
              "GET /containers/web/logs?stdout=1&stderr=1&tail=500");
    EXPECT_EQ(view().containerMessageCard()->titleLabel()->text(),
              QString::fromUtf8("Reading logs from web\u2026"));
    EXPECT_TRUE(view().containerMessageCard()->isVisibleTo(&view()));
    model.transport->release(Reply{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", nullptr});
    ASSERT_TRUE(test::runUntil([&] { return model->logs().has_value(); }));
    EXPECT_EQ(model->logs(), "No log output.");
    EXPECT_FALSE(view().containerMessageCard()->isVisibleTo(&view()));
}

TEST_F(OverviewFixture, ALongSocketPathIsCutInTheMiddleOfTheHeroOnly) {
    // The harness's model has a short path; the hero's rule is the label's, so feed it directly.
    TwoLineMiddleLabel label;
    label.setFont(QFont(label.font().family(), 13));
    label.resize(240, 40);
    label.show();
    const QString path = "Docker API 1.41 \u00b7 aarch64 \u00b7 /Users/someone/" +
                         QString("very-long-folder/").repeated(12) + "container.sock";
    label.setText(path);
    EXPECT_TRUE(label.displayedText().contains(QString::fromUtf8("\u2026")));
    EXPECT_TRUE(label.displayedText().startsWith("Docker API"));
    EXPECT_TRUE(label.displayedText().endsWith("container.sock"));
    label.resize(4000, 40);
    EXPECT_EQ(label.displayedText(), path);
}

} // namespace
} // namespace tidewell
