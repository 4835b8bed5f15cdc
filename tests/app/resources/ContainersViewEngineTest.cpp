#include "app/resources/ContainerInspector.h"
#include "app/resources/ContainerRow.h"
#include "app/resources/ContainersView.h"
#include "app/resources/RowActionButton.h"
#include "app/shell/ContainerLogsSheet.h"
#include "support/PrivateEngine.h"
#include "tests/app/support/EngineModel.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/FakeWorkspace.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tidewell {
namespace {

// The screen over a model of a real engine of the test's own: podman fails a whole listing when
// a container it listed is removed (by another test) before it read that container's state.
// Stopping that engine removes the test's containers with it.
class ContainersViewEngineTest : public ::testing::Test {
protected:
    // A container that prints a line and then runs until it is stopped.
    void create(const std::string& name, const std::string& project = {},
                const std::string& service = {}) {
        std::map<std::string, std::string> labels;
        if (!project.empty()) {
            labels = {{"com.docker.compose.project", project},
                      {"com.docker.compose.service", service}};
        }
        model_.createContainer(name, labels);
    }

    const std::string prefix_ = "tw-screen-" + std::to_string(::getpid());
    const testing::PrivateEngine engine_;
    test::EngineModel model_{engine_.socketPath()};
    test::FakeWorkspace workspace_;
};

TEST_F(ContainersViewEngineTest, ProjectsAndLooseContainersStartStopAndShowTheirLogs) {
    const std::string alpha = prefix_ + "-alpha";
    const std::string beta = prefix_ + "-beta";
    create(alpha + "-web-1", alpha, "web");
    create(alpha + "-db-1", alpha, "db");
    create(beta + "-app-1", beta, "app");
    create(prefix_ + "-loose");
    model_.perform(model_->refreshContainers());

    ContainersView view(*model_, workspace_);
    view.resize(1100, 720);
    view.show();
    view.setSearchText(QString::fromStdString(prefix_));
    test::drainEvents();
    ASSERT_EQ(view.shownGroups().size(), 3u);
    EXPECT_EQ(view.shownGroups()[0].project, alpha);
    EXPECT_EQ(view.shownGroups()[1].project, beta);
    EXPECT_FALSE(view.shownGroups()[2].project);

    // The alpha project's button starts both of its containers and no other.
    ContainerGroupHeader* alphaHeader = view.list()->headerFor(view.shownGroups()[0]);
    ASSERT_NE(alphaHeader, nullptr);
    EXPECT_EQ(alphaHeader->countLabel()->text(), "0/2 running");
    alphaHeader->stackButton()->click();
    ASSERT_TRUE(test::runUntil(
        [&] { return model_.running(alpha + "-web-1") && !model_->busyResource(); }, 120000));
    EXPECT_TRUE(model_.running(alpha + "-db-1"));
    EXPECT_FALSE(model_.running(beta + "-app-1"));
    EXPECT_EQ(model_->resourceMessage(), "Started " + alpha + ".");
    EXPECT_EQ(view.list()->headerFor(view.shownGroups()[0])->countLabel()->text(), "2/2 running");

    // The loose container's row starts it.
    const std::string loose = prefix_ + "-loose";
    ContainerRow* looseRow = view.list()->rowFor(model_.container(loose)->id);
    ASSERT_NE(looseRow, nullptr);
    looseRow->toggleButton()->click();
    ASSERT_TRUE(test::runUntil(
        [&] { return model_.running(loose) && model_->busyContainerIDs().empty(); }, 120000));
    EXPECT_EQ(view.list()->rowFor(model_.container(loose)->id)->toggleButton()->icon(),
              Lucide::square);

    // Its Logs button shows what it printed.
    view.list()->rowFor(model_.container(loose)->id)->logsButton()->click();
    EXPECT_EQ(view.inspectorTab(), ContainerInspector::Tab::logs);
    ASSERT_TRUE(test::runUntil(
        [&] {
            auto* text = view.findChild<QPlainTextEdit*>("logText");
            return text != nullptr &&
                   text->toPlainText().contains(QString::fromStdString("hello from " + loose));
        },
        60000));

    // And the project's button stops it again.
    view.list()->headerFor(view.shownGroups()[0])->stackButton()->click();
    ASSERT_TRUE(test::runUntil(
        [&] { return !model_.running(alpha + "-web-1") && !model_->busyResource(); }, 120000));
    EXPECT_FALSE(model_.running(alpha + "-db-1"));
    EXPECT_TRUE(model_.running(loose));
}

// A container that printed one line of 30 MiB, left open after a short line (podman's tail
// leaves out a long line that was ended or that no full line comes before, and joins the short
// line to it): its log reaches the window cut to what a text view lays out at once, and the
// window keeps answering while the engine reads it (podman takes half a minute) and while it is
// shown. Laying the whole line out took the window for minutes.
TEST_F(ContainersViewEngineTest, ALogOfOneHugeLineOpensCutShortAndTheWindowAnswers) {
    const std::string name = prefix_ + "-huge";
    const json::Json body = {
        {"Image", testing::RealEngine::image},
        {"Cmd", {"sh", "-c", "echo before the line; yes x | tr -d '\\n' | head -c 31457280"}}};
    const auto created = model_.client().request(
        "POST", "/containers/create?name=" + DockerAPIClient::pathEncoded(name), body.dump(),
        std::chrono::seconds(60));
    const std::string id = json::requiredString(json::parse(created.body), "Id");
    model_.client().request("POST", "/containers/" + id + "/start", std::nullopt,
                            std::chrono::seconds(60));
    model_.client().request("POST", "/containers/" + id + "/wait", std::nullopt,
                            std::chrono::seconds(300));
    model_.perform(model_->refreshContainers());

    ContainersView view(*model_, workspace_);
    view.resize(1100, 720);
    view.show();
    model_->setSelectedContainerID(id);
    view.inspector()->setTab(ContainerInspector::Tab::logs);
    // How long the event loop ever went without turning; generous, since the machine may be busy.
    QElapsedTimer sinceLastTurn;
    sinceLastTurn.start();
    qint64 longestPause = 0;
    const auto turned = [&] { longestPause = std::max(longestPause, sinceLastTurn.restart()); };
    QPlainTextEdit* text = nullptr;
    ASSERT_TRUE(test::runUntil(
        [&] {
            turned();
            text = view.findChild<QPlainTextEdit*>("logText");
            return text != nullptr && text->toPlainText().contains("line cut");
        },
        180000))
        << (text ? text->toPlainText().left(300).toStdString() : "no log view");
    view.grab();
    test::drainEvents();
    turned();
    EXPECT_LT(longestPause, 10000);

    const QString shown = text->toPlainText();
    const QString note = "[1 line longer than 16 KiB is cut short.]\n";
    const QString mark = QStringLiteral("\u2026 [line cut: 31.5 MB in all]");
    EXPECT_EQ(shown.left(note.size()), note);
    EXPECT_TRUE(shown.contains("before the line"));
    EXPECT_TRUE(shown.contains(mark)) << shown.right(100).toStdString();
    EXPECT_LT(shown.size(), 17 * 1024);
    for (QTextBlock block = text->document()->firstBlock(); block.isValid(); block = block.next()) {
        EXPECT_LE(block.length(), 16 * 1024 + 64);
    }

    // The logs sheet reads the same.
    const DockerContainerSummary* listed = model_.container(name);
    ASSERT_NE(listed, nullptr);
    model_.perform(model_->showLogs(*listed));
    ASSERT_TRUE(model_->logs().has_value());
    EXPECT_LT(model_->logs()->size(), 64u * 1024);
    ContainerLogsSheet sheet(*model_);
    sheet.show();
    sheet.grab();
    EXPECT_TRUE(sheet.text()->toPlainText() == shown);
}

// The listing names a published range by its first port alone (podman's does): the ports tab
// shows each port. The container is only created, so nothing binds the host's ports.
TEST_F(ContainersViewEngineTest, ThePortsTabListsEveryPortOfAPublishedRange) {
    json::Json bindings = {{"80/tcp", {{{"HostIp", "127.0.0.1"}, {"HostPort", "18080"}}}}};
    for (int i = 0; i < 10; ++i) {
        bindings[std::to_string(9000 + i) + "/tcp"] = {{{"HostPort", std::to_string(19000 + i)}}};
    }
    const std::string name = prefix_ + "-ports";
    const json::Json body = {{"Image", testing::RealEngine::image},
                             {"Cmd", {"true"}},
                             {"HostConfig", {{"PortBindings", bindings}}}};
    model_.client().request("POST", "/containers/create?name=" + DockerAPIClient::pathEncoded(name),
                            body.dump(), std::chrono::seconds(60));
    model_.perform(model_->refreshContainers());
    const DockerContainerSummary* listed = model_.container(name);
    ASSERT_NE(listed, nullptr);

    ContainersView view(*model_, workspace_);
    view.resize(1100, 720);
    view.show();
    model_->setSelectedContainerID(listed->id);
    view.inspector()->setTab(ContainerInspector::Tab::ports);
    QStringList expected = {"127.0.0.1:18080->80/tcp"};
    for (int i = 0; i < 10; ++i) {
        expected.append(QString("%1->%2/tcp").arg(19000 + i).arg(9000 + i));
    }
    QStringList summaries;
    ASSERT_TRUE(test::runUntil(
        [&] {
            summaries.clear();
            for (auto* label : view.inspector()->findChildren<QLabel*>("portSummary")) {
                summaries.append(label->text());
            }
            return summaries == expected;
        },
        60000))
        << summaries.join(", ").toStdString();
}

} // namespace
} // namespace tidewell
