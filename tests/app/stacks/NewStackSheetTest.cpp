#include "app/stacks/NewStackSheet.h"

#include "app/shell/ElidedLabel.h"
#include "app/shell/MessageCard.h"
#include "app/stacks/StacksView.h"
#include "tests/app/stacks/StackScreenSupport.h"
#include "tests/app/support/QtPrinting.h"
#include "tests/app/support/WidgetEvents.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tidewell::test {
namespace {

struct NewStackSheetTest : ::testing::Test {
    StackScreenHarness harness;
    FakeFileChooser chooser;
    std::unique_ptr<StacksView> view = std::make_unique<StacksView>(*harness, chooser);

    NewStackSheet* open() {
        view->newStackButton()->click();
        return view->sheet();
    }
    void type(NewStackSheet* sheet, const QString& text) {
        sheet->nameField()->setText(text);
        emit sheet->nameField()->textEdited(text);
    }
};

TEST_F(NewStackSheetTest, CreateNeedsANameThatIsNotBlankAndAFolder) {
    NewStackSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(view->isShowingNewStack());
    EXPECT_EQ(sheet->directoryLabel()->text(), "No directory chosen");
    const auto folder = harness.path("app");
    struct Case {
        QString name;
        bool withFolder;
        bool valid;
    };
    for (const Case& c : std::vector<Case>{{"", true, false},
                                           {"   \t", true, false},
                                           {"web", false, false},
                                           {" My App ", true, true}}) {
        SCOPED_TRACE(c.name.toStdString());
        type(sheet, c.name);
        sheet->chooseButton()->click();
        ASSERT_TRUE(chooser.answer(c.withFolder ? std::optional(folder) : std::nullopt));
        EXPECT_EQ(sheet->createButton()->isEnabled(), c.valid);
        EXPECT_EQ(sheet->isValid(), c.valid);
        if (!c.valid) {
            pressReturn(sheet->nameField());
            drainEvents();
            EXPECT_TRUE(view->isShowingNewStack());
            EXPECT_EQ(view->sheet(), sheet);
        }
    }
    EXPECT_EQ(chooser.requests.size(), 0u);
}

TEST_F(NewStackSheetTest, CancellingThePanelClearsTheFolderAndCancelKeepsTheFields) {
    NewStackSheet* sheet = open();
    type(sheet, "shop");
    sheet->chooseButton()->click();
    ASSERT_EQ(chooser.requests.front().kind, "folder");
    chooser.answer(harness.path("shop"));
    EXPECT_EQ(sheet->directoryLabel()->text(),
              QString::fromStdString(harness.path("shop").string()));
    EXPECT_TRUE(sheet->createButton()->isEnabled());

    sheet->chooseButton()->click();
    chooser.answer(std::nullopt);
    EXPECT_EQ(sheet->directoryLabel()->text(), "No directory chosen");
    EXPECT_FALSE(sheet->createButton()->isEnabled());

    sheet->chooseButton()->click();
    chooser.answer(harness.path("shop"));
    sheet->cancelButton()->click();
    drainEvents();
    EXPECT_FALSE(view->isShowingNewStack());
    EXPECT_EQ(view->sheet(), nullptr);

    sheet = open();
    EXPECT_EQ(sheet->nameField()->text(), "shop");
    EXPECT_EQ(sheet->directoryLabel()->text(),
              QString::fromStdString(harness.path("shop").string()));
}

TEST_F(NewStackSheetTest, ReturnCreatesWithTheNameAsTypedAndTheSheetStartsEmptyAgain) {
    const auto folder = harness.path("My Folder");
    std::filesystem::create_directories(folder);
    NewStackSheet* sheet = open();
    type(sheet, " My App ");
    sheet->chooseButton()->click();
    chooser.answer(folder);
    pressReturn(sheet->nameField());
    drainEvents();
    EXPECT_FALSE(view->isShowingNewStack());
    EXPECT_EQ(view->sheet(), nullptr);
    EXPECT_EQ(view->newStackName(), "");
    EXPECT_EQ(view->newStackDirectory(), std::nullopt);

    ASSERT_TRUE(runUntil([&] { return harness.compose->count("config my-app-") == 1; }));
    ASSERT_EQ(harness->stacks().size(), 1u);
    // Compose runs no project whose name starts with "-": the leading one goes.
    EXPECT_EQ(harness->stacks()[0].name, "my-app-");
    EXPECT_EQ(harness->stackMessage(), "Created my-app- in My Folder.");
    EXPECT_TRUE(std::filesystem::exists(folder / "compose.yaml"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "static"));

    sheet = open();
    EXPECT_EQ(sheet->nameField()->text(), "");
    EXPECT_FALSE(sheet->createButton()->isEnabled());
}

TEST_F(NewStackSheetTest, AFolderThatHoldsAComposeFileShowsTheErrorCardAndAddsNothing) {
    const ComposeStack existing = harness.stack("taken", "services: {web: {image: nginx}}\n");
    NewStackSheet* sheet = open();
    type(sheet, "taken");
    sheet->chooseButton()->click();
    chooser.answer(existing.fileURL.parent_path());
    sheet->createButton()->click();
    ASSERT_TRUE(runUntil([&] { return harness->stacksErrorMessage().has_value(); }));
    EXPECT_EQ(*harness->stacksErrorMessage(), "compose.yaml already exists in taken.");
    EXPECT_EQ(view->errorCard()->titleLabel()->text(), "compose.yaml already exists in taken.");
    EXPECT_TRUE(view->errorCard()->isVisibleTo(view.get()));
    EXPECT_TRUE(harness->stacks().empty());
    EXPECT_EQ(readFile(existing.fileURL), "services: {web: {image: nginx}}\n");
}

} // namespace
} // namespace tidewell::test
