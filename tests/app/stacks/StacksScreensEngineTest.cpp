#include "app/resources/InspectorAction.h"
#include "app/resources/InspectorHeader.h"
#include "app/resources/InspectorStatBlock.h"
#include "app/shell/ElidedLabel.h"
#include "app/stacks/EditGate.h"
#include "app/stacks/NewStackSheet.h"
#include "app/stacks/ServiceEditors.h"
#include "app/stacks/StackDetailView.h"
#include "app/stacks/StackStyle.h"
#include "app/stacks/StacksView.h"
#include "tests/app/stacks/StackScreenSupport.h"
#include "tests/app/support/ComposeEngineSteps.h"
#include "tests/app/support/QtPrinting.h"
#include "tests/support/PrivateEngine.h"
#include "tests/support/RealEngine.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <random>

namespace tidewell::test {
namespace {

using tidewell::testing::RealEngine;

// The screens over the model's real Compose path: the docker CLI's compose against an engine of
// the test's own (the stacks list shows every project an engine runs), and the stack registry in
// a folder of the test's own.
// A running model over the test's own engine, with its stack list in `root`.
struct EngineModel {
    EngineModel(const tidewell::testing::PrivateEngine& engine, const std::filesystem::path& root)
        : model(wiring(engine, root)) {
        model.setRuntimeState(RuntimeState::running());
    }

    WorkPools pools;
    FakeClock clock;
    FakeLoginAgent service;
    FakeUserDefaults defaults;
    RuntimeViewModel model;

private:
    RuntimeViewModel::Wiring wiring(const tidewell::testing::PrivateEngine& engine,
                                    const std::filesystem::path& root) {
        RuntimeViewModel::Wiring wiring{engine.socketPath(),
                                        RuntimeViewModel::standardClient(engine.socketPath()),
                                        &pools,
                                        &clock,
                                        &service,
                                        &defaults};
        wiring.stackRegistryURL = root / "registry" / "stacks.json";
        return wiring;
    }
};

TEST(StacksScreensEngineTest, CreateEditAndRunAStackFromTheScreens) {
    const tidewell::testing::PrivateEngine engine;
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    EngineModel screens(engine, root);
    RuntimeViewModel& model = screens.model;
    WorkPools& pools = screens.pools;
    FakeFileChooser chooser;

    std::mt19937 random(std::random_device{}());
    const std::string name = "tw-screens-" + std::to_string(random() % 1000000);
    const int hostPort = 20000 + static_cast<int>(random() % 20000);
    const std::filesystem::path stackFolder = root / "project";
    std::filesystem::create_directories(stackFolder);

    StacksView view(model, chooser);
    view.resize(1100, 800);
    view.show();

    // Create the stack from the sheet.
    view.newStackButton()->click();
    NewStackSheet* sheet = view.sheet();
    ASSERT_NE(sheet, nullptr);
    sheet->nameField()->setText(QString::fromStdString(name));
    emit sheet->nameField()->textEdited(sheet->nameField()->text());
    sheet->chooseButton()->click();
    ASSERT_TRUE(chooser.answer(stackFolder));
    sheet->createButton()->click();
    ASSERT_TRUE(runUntil([&] { return model.stackMessage() == "Created " + name + " in project."; },
                         120000));
    ASSERT_EQ(model.stacks().size(), 1u);
    const ComposeStack stack = model.stacks()[0];
    ASSERT_NE(view.row(stack.id), nullptr);

    // The starter's image cannot be pulled here: the service runs the engine's own image.
    std::ofstream(stack.fileURL, std::ios::trunc)
        << "services:\n  app:\n    image: " << RealEngine::image
        << "\n    command: [\"sleep\", \"600\"]\n";

    view.selectStack(stack.id);
    view.inspector()->editAction()->click();
    StackDetailView* detail = view.detail();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(runUntil([&] { return detail->serviceCard("app") != nullptr; }, 120000))
        << model.stackMessage().value_or("");
    ASSERT_TRUE(runUntil([&] { return detail->composeText().has_value(); }));

    // A port added in the editor reaches the file, the configuration and the page's text.
    PortsEditor* ports = detail->serviceCard("app")->portsEditor();
    ports->hostField()->setText(QString::number(hostPort));
    ports->containerField()->setText("80");
    ASSERT_TRUE(ports->addButton()->isEnabled());
    ports->addButton()->click();
    ASSERT_TRUE(runUntil([&] { return !detail->editGate().isApplying(); }, 120000));
    const std::string raw = std::to_string(hostPort) + ":80";
    EXPECT_EQ(model.stackMessage(), "Added " + raw + " to app.");
    // Compose resolves the port with its protocol written out.
    EXPECT_EQ(ports->listedLabels(), QStringList({QString::number(hostPort) + " \u2192 80/tcp"}));
    // The page reads the saved file again off the main thread.
    EXPECT_TRUE(runUntil([&] {
        return detail->composeText().has_value() &&
               detail->composeText()->contains(QString::fromStdString(raw));
    }));
    EXPECT_NE(readFile(stack.fileURL).find(raw), std::string::npos);

    // Up and Down from the page.
    static_cast<QPushButton*>(detail->upButton())->click();
    ASSERT_TRUE(runUntil([&] { return model.busyStackID().has_value(); }));
    ASSERT_TRUE(runUntil([&] { return !model.busyStackID(); }, 180000));
    EXPECT_EQ(detail->aggregateState(), "Running") << model.stackMessage().value_or("");
    EXPECT_EQ(detail->runningLabel()->text(), "1/1 running");
    EXPECT_EQ(view.row(stack.id)->countsLabel()->text(), "1/1");

    static_cast<QPushButton*>(detail->downButton())->click();
    ASSERT_TRUE(runUntil([&] { return model.busyStackID().has_value(); }));
    ASSERT_TRUE(runUntil([&] { return !model.busyStackID(); }, 180000));
    EXPECT_EQ(detail->aggregateState(), "Not inspected") << model.stackMessage().value_or("");
    EXPECT_EQ(model.stackMessage().value_or("").find("failed"), std::string::npos);

    view.backButton()->click();
    EXPECT_FALSE(view.isDetailPushed());
    settleStackWork(pools);
}

// A project brought up from a terminal while the stacks screen is shown joins the list when the
// containers are next listed, and is read like a registered stack: its services and their states.
// Two of its three services could not be created (their images are not on the engine), so one of
// the three runs.
TEST(StacksScreensEngineTest, AStackStartedFromATerminalShowsItsServices) {
    const tidewell::testing::PrivateEngine engine;
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    useDockerCompose(root / "docker");
    EngineModel screens(engine, root);
    RuntimeViewModel& model = screens.model;
    WorkPools& pools = screens.pools;
    FakeFileChooser chooser;

    StacksView view(model, chooser);
    view.resize(1100, 800);
    view.show();
    drainEvents();

    std::mt19937 random(std::random_device{}());
    const std::string name = "tw-terminal-" + std::to_string(random() % 1000000);
    const std::filesystem::path project = root / name;
    std::filesystem::create_directories(project);
    std::ofstream(project / "compose.yaml") << "services:\n"
                                               "  web:\n"
                                               "    image: "
                                            << RealEngine::image
                                            << "\n"
                                               "    command: [\"sleep\", \"600\"]\n"
                                               "    stop_grace_period: 1s\n"
                                               "  api:\n"
                                               "    image: localhost/tw-missing-api:latest\n"
                                               "  db:\n"
                                               "    image: localhost/tw-missing-db:latest\n";
    const auto up = upFromTerminal(project, engine.socketPath());
    const TakenDownAtEnd takeDown{ComposeStack(Uuid::random(), name, project / "compose.yaml"),
                                  engine.socketPath()};

    // What the monitor does on each round.
    auto listing = model.refreshContainers();
    ASSERT_TRUE(runUntil([&] { return listing.isReady(); }, 60000));
    const auto listed = view.mergedStacks();
    ASSERT_EQ(listed.size(), 1u) << up.output;
    const ComposeStack stack = listed.front();
    EXPECT_EQ(stack.fileURL, project / "compose.yaml");
    ASSERT_NE(view.row(stack.id), nullptr);

    ASSERT_TRUE(
        runUntil([&] { return view.row(stack.id)->countsLabel()->text() == "1/3"; }, 120000))
        << view.row(stack.id)->countsLabel()->text().toStdString() << "\n"
        << model.stackMessage().value_or("") << "\n"
        << up.output;
    view.selectStack(stack.id);
    ASSERT_NE(view.inspector()->header()->pillLabel(), nullptr);
    EXPECT_EQ(view.inspector()->header()->pillLabel()->text(), "1/3");
    EXPECT_EQ(view.inspector()->stats()->valueLabel(2)->text(), "web");
    EXPECT_EQ(view.inspector()->stats()->valueLabel(3)->text(), "web running");

    view.inspector()->editAction()->click();
    StackDetailView* detail = view.detail();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->aggregateState(), "Partial");
    EXPECT_EQ(detail->runningLabel()->text(), "1/3 running");
    EXPECT_FALSE(model.stackMessage()) << *model.stackMessage();

    view.backButton()->click();
    settleStackWork(pools);
}

} // namespace
} // namespace tidewell::test
