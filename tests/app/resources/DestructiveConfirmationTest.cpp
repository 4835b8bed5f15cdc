#include "app/resources/DestructiveConfirmation.h"

#include "app/support/EventLoop.h"
#include "app/support/QtPrinting.h"

#include <QDialogButtonBox>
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

} // namespace
} // namespace tidewell
