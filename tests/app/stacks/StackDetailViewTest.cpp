#include "app/stacks/StackDetailView.h"

#include "app/shell/ElidedLabel.h"
#include "app/shell/MessageCard.h"
#include "app/shell/NamedColors.h"
#include "app/shell/WrappingLabel.h"
#include "app/shell/WrappingTextView.h"
#include "app/stacks/EditGate.h"
#include "app/stacks/ServiceEditors.h"
#include "app/stacks/StackStyle.h"
#include "tests/app/stacks/StackScreenSupport.h"
#include "tests/app/support/QtPrinting.h"
#include "tests/app/support/TextInk.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tidewell::test {
namespace {

const std::string twoServices = R"({"name":"web","services":{
  "api":{"image":"localhost/api:latest","restart":"unless-stopped","ports":["8080:80"]},
  "worker":{}}})";

struct StackDetailViewTest : ::testing::Test {
    StackScreenHarness harness;
    FakeFileChooser chooser;
    ComposeStack web = harness.stack("web", "services:\n  api:\n    image: localhost/api\n");

    std::unique_ptr<StackDetailView> show() {
        auto view = std::make_unique<StackDetailView>(web, *harness, chooser);
        view->resize(800, 900);
        view->show();
        return view;
    }
    // Shows the page and lets its loading finish.
    std::unique_ptr<StackDetailView> load() {
        auto view = show();
        EXPECT_TRUE(runUntil([&] { return view->composeText().has_value(); }));
        return view;
    }
};

TEST_F(StackDetailViewTest, AggregateStateAndRunningLineFollowTheStatuses) {
    struct Case {
        std::vector<ComposeServiceStatus> statuses;
        bool hasEntry;
        QString state;
        bool green;
        QString running;
    };
    const std::vector<Case> cases = {
        {{}, false, "Not inspected", false, ""},
        {{}, true, "Not inspected", false, ""},
        {{status("a", "running"), status("b", "running"), status("c", "running")},
         true,
         "Running",
         true,
         "3/3 running"},
        {{status("a", "running"), status("b", "exited"), status("c", "running")},
         true,
         "Partial",
         true,
         "2/3 running"},
        {{status("a", "exited"), status("b", "running"), status("c", "created")},
         true,
         "Partial",
         true,
         "1/3 running"},
        {{status("a", "running")}, true, "Running", true, "1/1 running"},
        {{status("a", "exited"), status("b", "created")}, true, "Stopped", false, "0/2 running"},
        {{status("a", "restarting")}, true, "Stopped", false, "0/1 running"},
    };
    auto view = show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state.toStdString());
        RuntimeViewModel::StackStatuses statuses;
        if (c.hasEntry) {
            statuses[web.id] = c.statuses;
        }
        harness->setStackStatuses(statuses);
        EXPECT_EQ(view->stateLabel()->text(), c.state);
        EXPECT_EQ(view->stateLabel()->palette().color(QPalette::WindowText) == NamedColors::green(),
                  c.green);
        EXPECT_EQ(view->runningLabel()->isVisibleTo(view.get()), !c.running.isEmpty());
        if (!c.running.isEmpty()) {
            EXPECT_EQ(view->runningLabel()->text(), c.running);
        }
    }
}

// Compose lists only the containers it made: a configured service without one counts as not
// running, so one of three services up is partial, not running.
TEST_F(StackDetailViewTest, ConfiguredServicesWithoutAContainerCountAsNotRunning) {
    harness.compose->answer("config web", R"({"services":{"a":{},"b":{},"c":{}}})");
    auto view = load();
    ASSERT_TRUE(runUntil([&] { return harness->stackModels().contains(web.id); }));
    harness->setStackStatuses({{web.id, {status("a", "running")}}});
    EXPECT_EQ(view->stateLabel()->text(), "Partial");
    EXPECT_EQ(view->runningLabel()->text(), "1/3 running");

    // Every service with a container, one of them twice.
    harness->setStackStatuses({{web.id,
                                {status("a", "running"), status("a", "running"),
                                 status("b", "running"), status("c", "running")}}});
    EXPECT_EQ(view->stateLabel()->text(), "Running");
    EXPECT_EQ(view->runningLabel()->text(), "4/4 running");

    // The configuration read again with a service fewer: the header follows it.
    harness->setStackStatuses({{web.id, {status("a", "running")}}});
    harness->setStackModels(
        {{web.id, ComposeProjectModel::parse(R"({"services":{"a":{}}})", "web")}});
    EXPECT_EQ(view->stateLabel()->text(), "Running");
    EXPECT_EQ(view->runningLabel()->text(), "1/1 running");
}

TEST_F(StackDetailViewTest, HeaderButtonsFollowRuntimeStateAndThisStacksBusyMark) {
    auto view = show();
    struct Case {
        RuntimeState state;
        std::optional<Uuid> busy;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {RuntimeState::running(), std::nullopt, true},
        {RuntimeState::degraded({}), std::nullopt, true},
        {RuntimeState::detached("/x"), std::nullopt, true},
        {RuntimeState::starting(), std::nullopt, false},
        {RuntimeState::offline("no"), std::nullopt, false},
        {RuntimeState::unknown(), std::nullopt, false},
        {RuntimeState::foreignBridge("/s"), std::nullopt, false},
        {RuntimeState::running(), web.id, false},
        {RuntimeState::running(), Uuid::random(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state.kind()));
        harness->setRuntimeState(c.state);
        harness->setBusyStackID(c.busy);
        EXPECT_EQ(view->upButton()->isEnabled(), c.enabled);
        EXPECT_EQ(view->downButton()->isEnabled(), c.enabled);
        EXPECT_EQ(view->restartButton()->isEnabled(), c.enabled);
    }
}

TEST_F(StackDetailViewTest, HeaderButtonsRunTheirStackActionOnce) {
    auto view = load();
    const std::vector<std::pair<IconTextButton*, std::string>> buttons = {
        {view->upButton(), "up web"},
        {view->downButton(), "down web"},
        {view->restartButton(), "restart web"}};
    for (const auto& [button, call] : buttons) {
        static_cast<QPushButton*>(button)->click();
        ASSERT_TRUE(
            runUntil([&] { return harness.compose->count(call) == 1 && !harness->busyStackID(); }));
    }
    EXPECT_EQ(harness->stackMessage(), "web restarted.");
    EXPECT_EQ(view->messageCard()->titleLabel()->text(), "web restarted.");
}

TEST_F(StackDetailViewTest, ServicesPartFollowsTheConfiguration) {
    harness.compose->fail("config", ComposeRunner::RunnerError::invalidComposeFile("bad file"));
    auto view = load();
    EXPECT_TRUE(view->configMissingCard()->isVisibleTo(view.get()));
    EXPECT_EQ(view->configMissingCard()->titleLabel()->text(),
              "Compose config for web is not available yet.");
    EXPECT_EQ(view->messageCard()->titleLabel()->text().left(21), "Could not parse web: ");

    harness->setStackModels({{web.id, ComposeProjectModel::parse(twoServices, "web")}});
    EXPECT_FALSE(view->configMissingCard()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->noServicesLabel()->isVisibleTo(view.get()));
    const auto cards = view->serviceCards();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0]->nameLabel()->text(), "api");
    EXPECT_EQ(cards[0]->imageLabel()->text(), "localhost/api:latest");
    EXPECT_EQ(cards[0]->restartLabel()->text(), "restart: unless-stopped");
    EXPECT_EQ(cards[1]->nameLabel()->text(), "worker");
    EXPECT_FALSE(cards[1]->imageLabel()->isVisibleTo(cards[1]));
    EXPECT_FALSE(cards[1]->restartLabel()->isVisibleTo(cards[1]));

    // Typed text survives a new configuration that keeps the service.
    cards[0]->portsEditor()->containerField()->setText("443");
    harness->setStackModels(
        {{web.id, ComposeProjectModel::parse(R"({"services":{"api":{"image":"other"}}})", "web")}});
    ASSERT_EQ(view->serviceCard("api"), cards[0]);
    EXPECT_EQ(cards[0]->portsEditor()->containerField()->text(), "443");
    EXPECT_EQ(view->serviceCard("worker"), nullptr);

    harness->setStackModels({{web.id, ComposeProjectModel::parse(R"({"services":{}})", "web")}});
    EXPECT_TRUE(view->noServicesLabel()->isVisibleTo(view.get()));
    EXPECT_EQ(view->noServicesLabel()->text(), "This stack defines no services.");
    EXPECT_TRUE(view->serviceCards().empty());
}

TEST_F(StackDetailViewTest, ComposeFileIsReadAfterTheRefreshAndAgainWhenTheConfigurationChanges) {
    auto view = load();
    EXPECT_FALSE(view->isComposeFileExpanded());
    EXPECT_EQ(*view->composeText(), "services:\n  api:\n    image: localhost/api\n");

    std::ofstream(web.fileURL, std::ios::trunc) << "services: {}\n";
    harness->setStackModels(
        {{web.id, ComposeProjectModel::parse(R"({"services":{"api":{}}})", "web")}});
    EXPECT_TRUE(view->isReadingComposeFile());
    ASSERT_TRUE(runUntil([&] { return !view->isReadingComposeFile(); }));
    EXPECT_EQ(*view->composeText(), "services: {}\n");
    view->setComposeFileExpanded(true);
    EXPECT_EQ(view->composeViewer()->textView()->text(), "services: {}\n");
    EXPECT_TRUE(view->composeViewer()->isVisibleTo(view.get()));

    // An equal configuration reads nothing again.
    std::ofstream(web.fileURL, std::ios::trunc) << "changed\n";
    harness->setStackModels(
        {{web.id, ComposeProjectModel::parse(R"({"services":{"api":{}}})", "web")}});
    EXPECT_FALSE(view->isReadingComposeFile());
    drainEvents();
    EXPECT_EQ(*view->composeText(), "services: {}\n");
}

TEST_F(StackDetailViewTest, UnreadableOrNonUtf8ComposeFileSaysSo) {
    for (const bool missing : {true, false}) {
        if (missing) {
            std::filesystem::remove(web.fileURL);
        } else {
            std::ofstream(web.fileURL, std::ios::binary | std::ios::trunc) << "name: \xff\xfe\n";
        }
        harness->setStackModels({});
        auto view = show();
        ASSERT_TRUE(runUntil([&] { return harness->stackModels().contains(web.id); }));
        ASSERT_TRUE(runUntil([&] { return !view->isReadingComposeFile(); }));
        view->setComposeFileExpanded(true);
        EXPECT_EQ(view->composeText(), std::nullopt);
        EXPECT_TRUE(view->unreadableLabel()->isVisibleTo(view.get()));
        EXPECT_EQ(view->unreadableLabel()->text(), "The compose file could not be read.");
        EXPECT_FALSE(view->composeViewer()->isVisibleTo(view.get()));
    }
}

TEST_F(StackDetailViewTest, AComposeFileThatIsAPipeNeverHoldsUpThePage) {
    std::filesystem::remove(web.fileURL);
    ASSERT_EQ(::mkfifo(web.fileURL.c_str(), 0600), 0);
    // Lets a reader of the pipe go: a writer that comes and leaves at once is an end of file.
    const auto releaseReaders = [&] {
        const int fd = ::open(web.fileURL.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
        return fd >= 0;
    };
    // Should the page read on the main thread, this sees the main thread waiting on the pipe and
    // lets it go, so that the test fails instead of hanging. The page's own reader, off the main
    // thread, is left waiting however long a busy machine takes to show the page; only after two
    // minutes is any reader let go, in case the system does not say where a thread waits.
    const std::string mainThreadWait = "/proc/self/task/" + std::to_string(::gettid()) + "/wchan";
    const auto mainThreadWaitsOnThePipe = [&] {
        std::string where;
        std::ifstream(mainThreadWait) >> where;
        return where == "wait_for_partner" || where == "pipe_read" || where == "pipe_wait";
    };
    std::atomic<bool> finished{false};
    std::atomic<bool> rescued{false};
    std::thread rescuer([&] {
        const auto last = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!finished) {
            if ((mainThreadWaitsOnThePipe() || std::chrono::steady_clock::now() > last) &&
                releaseReaders()) {
                rescued = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    auto view = show();
    const bool configured = runUntil([&] { return harness->stackModels().contains(web.id); });
    bool ticked = false;
    QTimer::singleShot(0, view.get(), [&] { ticked = true; });
    const bool answered = runUntil([&] { return ticked; });
    const bool heldUp = rescued;
    finished = true;
    rescuer.join();
    EXPECT_TRUE(configured && answered);
    EXPECT_FALSE(heldUp) << "the main thread waited on the pipe";
    view->setComposeFileExpanded(true);
    EXPECT_TRUE(view->unreadableLabel()->isVisibleTo(view.get()));

    // Whatever still waits on the pipe off the main thread is let go.
    while (!harness.pools.compose().waitForDone(10)) {
        releaseReaders();
    }
    ASSERT_TRUE(runUntil([&] { return !view->isReadingComposeFile(); }));
    EXPECT_TRUE(!view->composeText() || view->composeText()->isEmpty());
}

// A compose file of megabytes (under the read bound) shows as the log views show a log: its first
// part, long lines cut, with a note saying what was left out, in a text view that lays out only
// the lines in sight rather than a label that lays out the whole text whenever it is measured.
TEST_F(StackDetailViewTest, ALargeComposeFileShowsItsFirstPartWithANote) {
    std::string lines;
    while (lines.size() < 15 * 1024 * 1024) {
        lines += "      - \"" + std::string(70, 'y') + "\"\n";
    }
    const std::pair<std::string, std::string> cases[] = {
        {std::string(15 * 1024 * 1024, 'x'), "[1 line longer than 16 KiB is cut short.]\n"},
        {lines, "[Only the first 2 MiB of the compose file are shown.]\n"},
    };
    for (const auto& [file, note] : cases) {
        SCOPED_TRACE(note);
        std::ofstream(web.fileURL, std::ios::trunc) << file;
        auto view = load();
        view->setComposeFileExpanded(true);
        drainEvents();
        ASSERT_TRUE(view->composeText().has_value());
        const QString& text = *view->composeText();
        EXPECT_TRUE(text.startsWith(QString::fromStdString(note))) << text.left(80).toStdString();
        EXPECT_LE(text.size(), 2 * 1024 * 1024 + 80);
        EXPECT_EQ(text.mid(static_cast<int>(note.size()), 200),
                  QString::fromStdString(file.substr(0, 200)));
        ComposeTextViewer* viewer = view->composeViewer();
        auto* shown = viewer->findChild<QPlainTextEdit*>();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->toPlainText(), text);
        EXPECT_TRUE(shown->isReadOnly());
        EXPECT_TRUE(viewer->findChildren<QLabel*>().empty());
        EXPECT_EQ(viewer->height(), 400);
    }
}

// The page is where a user reads someone else's compose file before pressing Up: a direction
// override in it ends where it stands, as in the log views, so the line reads as written.
TEST_F(StackDetailViewTest, DirectionOverridesInTheComposeFileEndWhereTheyStand) {
    std::ofstream(web.fileURL, std::ios::trunc)
        << "x-note: \"\u202Etxt.exe is a file\"\nx-isolate: \"\u2067abc\"\n";
    auto view = load();
    EXPECT_EQ(*view->composeText(), QString::fromUtf8("x-note: \"\u202E\u202Ctxt.exe is a file\"\n"
                                                      "x-isolate: \"\u2067\u2069abc\"\n"));
}

TEST_F(StackDetailViewTest, ComposeViewerStaysBetween180And400High) {
    for (const int lines : {2, 400}) {
        std::string text;
        for (int i = 0; i < lines; ++i) {
            text += "# line " + std::to_string(i) + "\n";
        }
        std::ofstream(web.fileURL, std::ios::trunc) << text;
        auto view = load();
        view->setComposeFileExpanded(true);
        drainEvents();
        EXPECT_EQ(view->composeViewer()->height(), lines == 2 ? 180 : 400);
    }
}

// A stack and a service named longer than the window's narrowest page is wide: the names wrap,
// and the page stays as wide as its view, so the state and every remove button stay in reach.
TEST_F(StackDetailViewTest, LongNamesWrapAndKeepEveryButtonInView) {
    const std::string name = "storefront-with-a-long-name-for-the-production-cluster-in-the-eu-"
                             "west-1-region-blue-green";
    const std::string service = "storefront-api-server-with-a-long-service-name-for-the-"
                                "production-cluster-in-the-eu-west-1-region";
    ComposeStack stack = harness.stack(name, "services: {}\n");
    const std::string config = R"({"name":")" + name + R"(","services":{")" + service +
                               R"(":{"image":"localhost/api:latest","ports":["8080:80"]}}})";
    StackDetailView view(stack, *harness, chooser);
    view.resize(1040 - 210, 600);
    view.show();
    ASSERT_TRUE(runUntil([&] { return view.composeText().has_value(); }));
    harness->setStackModels({{stack.id, ComposeProjectModel::parse(config, name)}});
    drainEvents();
    const QRect page = view.viewport()->rect();
    const auto inView = [&](QWidget* widget) {
        return page.contains(QRect(widget->mapTo(view.viewport(), QPoint(0, 0)), widget->size()));
    };
    EXPECT_LE(view.widget()->width(), page.width());
    EXPECT_EQ(view.nameLabel()->text(), QString::fromStdString(name));
    EXPECT_GT(view.nameLabel()->height(), view.nameLabel()->fontMetrics().height());
    EXPECT_TRUE(inView(view.stateLabel()));
    ServiceCard* card = view.serviceCard(service);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(inView(card->nameLabel()));
    ASSERT_EQ(card->portsEditor()->entryRows().size(), 1u);
    EXPECT_TRUE(inView(card->portsEditor()->entryRows()[0]->deleteButton()));
}

// A service named in Arabic or Hebrew: its line stays where the file puts it, two spaces in under
// "services:", not pushed to the right edge with its colon on the wrong side.
TEST_F(StackDetailViewTest, ComposeLineStartingInARightToLeftScriptKeepsItsIndentation) {
    ComposeTextViewer viewer;
    viewer.resize(600, 200);
    viewer.show();
    viewer.setText(QString::fromUtf8("services:\n  \u0628\u064a\u0627\u0646\u0627\u062a:"));
    drainEvents();
    QWidget* text = viewer.textView()->viewport();
    const int top = static_cast<int>(viewer.textView()->document()->documentMargin());
    const int line = text->fontMetrics().lineSpacing();
    const auto first = inkColumns(text, top, top + line);
    const auto second = inkColumns(text, top + line + line / 4, top + 2 * line + line / 2);
    ASSERT_TRUE(first.has_value() && second.has_value());
    const int space = text->fontMetrics().horizontalAdvance(' ');
    EXPECT_GE(second->first, first->first + space);
    EXPECT_LE(second->first, first->first + 3 * space);
}

} // namespace
} // namespace tidewell::test
