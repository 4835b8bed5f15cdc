#include "app/resources/ImagesView.h"
#include "app/resources/NetworksView.h"
#include "app/resources/ResourceStatus.h"
#include "app/resources/VolumesView.h"
#include "app/shell/MessageCard.h"
#include "app/shell/OutputCard.h"
#include "app/shell/ResourceCreateBar.h"
#include "app/shell/WrappingTextView.h"
#include "tests/app/resources/ResourceScreenProbe.h"
#include "tests/app/support/EngineModel.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/QtPrinting.h"
#include "tests/app/support/WidgetEvents.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tidewell {
namespace {

using test::EngineModel;

std::string uniqueName(const std::string& stem) {
    static int counter = 0;
    return "tw-screen-" + stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

bool settle(const std::function<bool()>& condition) {
    return test::runUntil(condition, 120000);
}

TEST(ResourceScreensEngineTest, APullWithoutANetworkShowsTheEnginesError) {
    EngineModel model;
    ImagesView view(*model);
    view.resize(1000, 700);
    view.show();
    const std::string reference = "127.0.0.1:9/tidewell/none:latest";
    view.pullBar()->createField()->setText(QString::fromStdString(" " + reference + " "));
    test::pressReturn(view.pullBar()->createField());
    EXPECT_EQ(model->busyResource(), reference);
    ASSERT_TRUE(settle([&] { return !model->busyResource(); }));
    const QString shown = view.resourceStatus()->card()->titleLabel()->text();
    EXPECT_TRUE(shown.startsWith("Action failed: ")) << shown.toStdString();
    EXPECT_GT(shown.size(), QString("Action failed: ").size());
    EXPECT_EQ(shown.toStdString(), model->resourceMessage());
    EXPECT_TRUE(view.resourceStatus()->isVisible());
}

TEST(ResourceScreensEngineTest, RunOnceFromARowShowsTheOutput) {
    EngineModel model;
    // The engine's busybox has no command of its own: give a copy of it one that prints.
    const std::string repository = "localhost/" + uniqueName("once");
    const std::string reference = repository + ":latest";
    model.commitImage(uniqueName("source"), repository,
                      R"(CMD ["sh","-c","echo hello from the screen"])");
    model.perform(model->refreshImages());

    ImagesView view(*model);
    view.resize(1000, 700);
    view.show();
    std::string id;
    for (const auto& image : model->images()) {
        if (image.repositoryTags && !image.repositoryTags->empty() &&
            image.repositoryTags->front() == reference) {
            id = image.id;
        }
    }
    ASSERT_FALSE(id.empty());
    view.setSearchText(QString::fromStdString(repository));
    auto* row = test::rowOf(view.list(), QString::fromStdString(id));
    ASSERT_NE(row, nullptr);
    test::rowButton(row, QString::fromStdString("Run " + reference))->click();
    EXPECT_TRUE(model->isRunningContainer());
    ASSERT_TRUE(settle([&] { return !model->isRunningContainer(); }));
    test::drainEvents();
    EXPECT_EQ(view.containerStatus()->card()->titleLabel()->text().toStdString(),
              reference + " exited with status 0.");
    EXPECT_TRUE(view.outputCard()->isVisible());
    EXPECT_EQ(view.outputCard()->outputView()->text(), "hello from the screen\n");
    try {
        model.client().removeImage(reference, true);
    } catch (const std::exception&) {
    }
}

TEST(ResourceScreensEngineTest, AVolumeAndANetworkAreCreatedAndDeletedFromTheScreens) {
    EngineModel model;
    model.perform(model->refreshVolumes());
    model.perform(model->refreshNetworks());

    const std::string volume = uniqueName("data");
    VolumesView volumes(*model);
    volumes.resize(1000, 700);
    volumes.show();
    volumes.createBar()->createField()->setText(QString::fromStdString(volume + "\n"));
    volumes.createBar()->actionButton()->click();
    ASSERT_TRUE(settle([&] { return !model->busyResource(); }));
    EXPECT_EQ(model->resourceMessage(), "Created volume " + volume + ".");
    ASSERT_NE(test::rowOf(volumes.list(), QString::fromStdString(volume)), nullptr);
    volumes.select(volume);
    volumes.inspector()->header()->findChild<QAbstractButton*>()->click();
    test::presentedConfirmation(&volumes)->confirmButton()->click();
    ASSERT_TRUE(settle([&] { return !model->busyResource(); }));
    EXPECT_EQ(volumes.resourceStatus()->card()->titleLabel()->text().toStdString(),
              "Removed volume " + volume + ".");
    EXPECT_EQ(test::rowOf(volumes.list(), QString::fromStdString(volume)), nullptr);
    EXPECT_EQ(test::inspectorTitle(volumes.inspector()), "<no selection>");

    const std::string network = uniqueName("net");
    NetworksView networks(*model);
    networks.resize(1000, 700);
    networks.show();
    networks.createBar()->createField()->setText(QString::fromStdString(network));
    test::pressReturn(networks.createBar()->createField());
    ASSERT_TRUE(settle([&] { return !model->busyResource(); }));
    EXPECT_EQ(model->resourceMessage(), "Created network " + network + ".");
    std::string id;
    const auto listed = [&] {
        for (const auto& entry : model->networks()) {
            if (entry.name == network) {
                id = entry.id;
            }
        }
        return !id.empty();
    };
    // On a loaded machine the listing that follows the create can miss its 5-second limit (the
    // screen then shows the list's error); the monitor's next probe lists again, as here.
    for (int attempt = 0; attempt < 3 && !listed(); ++attempt) {
        model.perform(model->refreshNetworks());
    }
    ASSERT_TRUE(listed()) << model->networksErrorMessage().value_or("no list error");
    auto* row = test::rowOf(networks.list(), QString::fromStdString(id));
    ASSERT_NE(row, nullptr);
    test::rowButton(row, QString::fromStdString("Delete network " + network))->click();
    test::presentedConfirmation(&networks)->confirmButton()->click();
    ASSERT_TRUE(settle([&] { return !model->busyResource(); }));
    EXPECT_EQ(networks.resourceStatus()->card()->titleLabel()->text().toStdString(),
              "Removed network " + network + ".");
    EXPECT_EQ(test::rowOf(networks.list(), QString::fromStdString(id)), nullptr);
}

} // namespace
} // namespace tidewell
