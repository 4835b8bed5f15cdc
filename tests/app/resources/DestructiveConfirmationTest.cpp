#include "app/resources/DestructiveConfirmation.h"

#include "app/support/EventLoop.h"
#include "app/support/QtPrinting.h"
#include "app/support/WidgetEvents.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

class ConfirmationFixture : public ::testing::Test {
protected:
    ConfirmationFixture() {
        view.resize(400, 300);
        view.show();
        confirmation = confirmDestructive(&view, "Delete volume \"<b>data</b>\"?", "Delete",
                                          "Its files are removed for good.", [this] { ++runs; });
        QObject::connect(confirmation, &DestructiveConfirmation::presentedChanged,
                         [this](bool presented) { flags.push_back(presented); });
    }

    QWidget view;
    DestructiveConfirmation* confirmation;
    int runs = 0;
    std::vector<bool> flags;
};

TEST_F(ConfirmationFixture, ShowsAWindowModalDialogWithoutBlocking) {
    // Presenting returns at once: the dialog runs on the caller's event loop.
    confirmation->setPresented(true);
    test::drainEvents();
    ASSERT_NE(confirmation->dialog(), nullptr);
    QDialog* dialog = confirmation->dialog();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), &view);
    EXPECT_EQ(confirmation->titleLabel()->text(), "Delete volume \"<b>data</b>\"?");
    EXPECT_EQ(confirmation->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(confirmation->messageLabel()->text(), "Its files are removed for good.");
    EXPECT_EQ(confirmation->messageLabel()->textFormat(), Qt::PlainText);

    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(confirmation->confirmButton()->text(), "Delete");
    EXPECT_EQ(buttons->buttonRole(confirmation->confirmButton()),
              QDialogButtonBox::DestructiveRole);
    EXPECT_EQ(confirmation->cancelButton()->text(), "Cancel");
    EXPECT_EQ(buttons->buttonRole(confirmation->cancelButton()), QDialogButtonBox::RejectRole);
    EXPECT_EQ(flags, std::vector<bool>{true});
    EXPECT_TRUE(confirmation->isPresented());
}

TEST_F(ConfirmationFixture, DestructiveButtonRunsTheActionOnceAndClearsTheFlag) {
    confirmation->setPresented(true);
    confirmation->confirmButton()->click();
    test::drainEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(confirmation->isPresented());
    EXPECT_EQ(confirmation->dialog(), nullptr);
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
}

TEST_F(ConfirmationFixture, CancelAndDismissingDoNothingButClearTheFlag) {
    confirmation->setPresented(true);
    confirmation->cancelButton()->click();
    test::drainEvents();
    EXPECT_FALSE(confirmation->isPresented());

    confirmation->setPresented(true);
    confirmation->dialog()->reject(); // Escape, or the window closed
    test::drainEvents();
    EXPECT_FALSE(confirmation->isPresented());

    confirmation->setPresented(true);
    confirmation->setPresented(false); // the owner clears its flag
    test::drainEvents();
    EXPECT_FALSE(confirmation->isPresented());
    EXPECT_EQ(confirmation->dialog(), nullptr);

    EXPECT_EQ(runs, 0);
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(ConfirmationFixture, AnAmpersandInTheButtonTitleIsNoShortcut) {
    auto* named = confirmDestructive(&view, "Delete?", "Delete R&D", "Gone.", [] {});
    named->setPresented(true);
    EXPECT_EQ(named->confirmButton()->text(), "Delete R&&D");
    EXPECT_TRUE(named->confirmButton()->shortcut().isEmpty());
    named->setPresented(false);
}

TEST_F(ConfirmationFixture, ReturnPressesCancelNotTheDestructiveButton) {
    confirmation->setPresented(true);
    test::drainEvents();
    EXPECT_TRUE(confirmation->cancelButton()->isDefault());
    EXPECT_FALSE(confirmation->confirmButton()->isDefault());
    EXPECT_FALSE(confirmation->confirmButton()->autoDefault());
    // Return where the keyboard is now, and again with the destructive button focused.
    QWidget* focused = confirmation->dialog()->focusWidget();
    test::pressReturn(focused != nullptr ? focused : confirmation->dialog());
    test::drainEvents();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(confirmation->isPresented());

    confirmation->setPresented(true);
    confirmation->confirmButton()->setFocus();
    test::pressReturn(confirmation->confirmButton());
    test::drainEvents();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(confirmation->isPresented());
}

TEST(DestructiveConfirmationTest, TheActionMayDeleteTheViewThatOwnsTheDialog) {
    // A row rebuilt because the model turned busy: the action deletes the row, which owns the
    // confirmation and its dialog. Nothing may touch them afterwards (the tests run under ASan).
    QWidget window;
    window.resize(400, 300);
    window.show();
    auto* row = new QWidget(&window);
    int runs = 0;
    auto* confirmation = confirmDestructive(row, "Delete?", "Delete", "Gone.", [row, &runs] {
        ++runs;
        delete row;
    });
    QPointer<QObject> watched(confirmation);
    confirmation->setPresented(true);
    confirmation->confirmButton()->click();
    test::drainEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(watched.isNull());
}

} // namespace
} // namespace tidewell
