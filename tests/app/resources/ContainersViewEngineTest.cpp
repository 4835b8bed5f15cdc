#include "app/resources/ContainerRow.h"
#include "app/resources/ContainersView.h"
#include "app/resources/RowActionButton.h"
#include "support/PrivateEngine.h"
#include "tests/app/support/EngineModel.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/FakeWorkspace.h"

#include <QPlainTextEdit>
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

} // namespace
} // namespace tidewell
