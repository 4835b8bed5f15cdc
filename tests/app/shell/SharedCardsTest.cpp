#include "app/shell/BusyIndicator.h"
#include "app/shell/ElidedLabel.h"
#include "app/shell/EmptyResourceView.h"
#include "app/shell/LucideIcon.h"
#include "app/shell/MessageCard.h"
#include "app/shell/MetricCard.h"
#include "app/shell/OutputCard.h"
#include "app/shell/ResourceCreateBar.h"
#include "app/shell/WrappingTextView.h"
#include "app/support/Contrast.h"
#include "app/support/EventLoop.h"
#include "app/support/QtPrinting.h"
#include "app/support/Screenshot.h"
#include "app/support/TextInk.h"
#include "app/support/WidgetEvents.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

class CreateBarFixture : public ::testing::Test {
protected:
    CreateBarFixture()
        : bar("nginx:latest", "Pull", Lucide::download, false, true,
              [this](const QString& text) { submitted.push_back(text); }) {
        bar.resize(500, 60);
        bar.show();
        test::drainEvents();
    }

    void clickButton() {
        QPushButton* button = bar.actionButton();
        test::clickAt(&bar, button->geometry().center());
    }

    std::vector<QString> submitted;
    ResourceCreateBar bar;
};

TEST_F(CreateBarFixture, SubmitsTheTrimmedTextAndEmptiesTheField) {
    bar.createField()->setText("  redis  ");
    EXPECT_TRUE(bar.actionButton()->isEnabled());
    clickButton();
    EXPECT_EQ(submitted, std::vector<QString>{"redis"});
    EXPECT_EQ(bar.text(), "");
    EXPECT_FALSE(bar.actionButton()->isEnabled());

    bar.createField()->setText("\tvolume-a ");
    test::pressReturn(bar.createField());
    EXPECT_EQ(submitted, (std::vector<QString>{"redis", "volume-a"}));
    EXPECT_EQ(bar.text(), "");
}

// A disabled button is dimmed towards the window: its fill stands out less than the enabled
// one's, in both palettes (never brighter than the button it stands for).
TEST_F(CreateBarFixture, ADisabledButtonStandsOutLessThanAnEnabledOne) {
    for (const test::Palette palette : {test::Palette::dark, test::Palette::light}) {
        test::applyPalette(&bar, palette);
        const QColor window = AppTheme::of(&bar).windowBackground;
        const auto fill = [&] {
            test::drainEvents();
            // Drawn over the bar, as it is seen: a faded fill shows what lies beneath it.
            const QRect button = bar.actionButton()->geometry();
            return bar.grab().toImage().pixelColor(button.left() + 4, button.center().y());
        };
        bar.createField()->setText("redis");
        const QColor enabled = fill();
        bar.setActionEnabled(false);
        const QColor disabled = fill();
        bar.setActionEnabled(true);
        EXPECT_LT(test::contrast(disabled, window), test::contrast(enabled, window))
            << test::paletteName(palette);
        EXPECT_LE(disabled.lightnessF(),
                  palette == test::Palette::dark ? enabled.lightnessF() : 1.0)
            << test::paletteName(palette);
    }
}

TEST_F(CreateBarFixture, BlankTextDisablesTheButtonAndReturnDoesNothing) {
    for (const QString& blank : {QString("   "), QString("\t \t")}) {
        bar.createField()->setText(blank);
        EXPECT_FALSE(bar.actionButton()->isEnabled());
        test::pressReturn(bar.createField());
        EXPECT_TRUE(submitted.empty());
        EXPECT_EQ(bar.text(), blank);
    }
}

TEST_F(CreateBarFixture, WhileBusyOnlyTheButtonIsHeldBack) {
    bar.setBusy(true);
    bar.createField()->setText("redis");
    test::drainEvents();
    EXPECT_FALSE(bar.actionButton()->isEnabled());
    EXPECT_TRUE(bar.busyIndicator()->isVisible());
    EXPECT_TRUE(bar.actionButton()->text().isEmpty());
    clickButton();
    EXPECT_TRUE(submitted.empty());
    EXPECT_TRUE(bar.createField()->isEnabled());
    test::pressReturn(bar.createField());
    EXPECT_EQ(submitted, std::vector<QString>{"redis"});

    bar.setBusy(false);
    test::drainEvents();
    EXPECT_FALSE(bar.busyIndicator()->isVisible());
    EXPECT_EQ(bar.actionButton()->text(), "Pull");
}

TEST_F(CreateBarFixture, DisabledActionStillSubmitsFromTheField) {
    bar.setActionEnabled(false);
    bar.createField()->setText("redis");
    EXPECT_FALSE(bar.actionButton()->isEnabled());
    test::pressReturn(bar.createField());
    EXPECT_EQ(submitted, std::vector<QString>{"redis"});
}

TEST_F(CreateBarFixture, ReportsTheFieldsFocus) {
    std::vector<bool> focus;
    QObject::connect(&bar, &ResourceCreateBar::fieldFocusChanged,
                     [&focus](bool focused) { focus.push_back(focused); });
    QApplication::setActiveWindow(&bar);
    bar.createField()->clearFocus();
    test::drainEvents();
    focus.clear();
    bar.focusField();
    test::drainEvents();
    EXPECT_TRUE(bar.createField()->hasFocus());
    EXPECT_EQ(focus, std::vector<bool>{true});
    bar.createField()->clearFocus();
    EXPECT_EQ(focus, (std::vector<bool>{true, false}));
}

TEST(ResourceCreateBarTest, TheActionMayDeleteTheBar) {
    // The screen that owns the bar is rebuilt inside the action; neither the button's nor the
    // field's path may touch the bar afterwards (the tests run under ASan).
    for (const bool byReturn : {false, true}) {
        SCOPED_TRACE(byReturn ? "Return" : "button");
        QWidget window;
        window.resize(500, 80);
        auto* screen = new QWidget(&window);
        std::vector<QString> submitted;
        auto* bar = new ResourceCreateBar(
            "name", "Create", Lucide::plus, false, true,
            [screen, &submitted](const QString& text) {
                submitted.push_back(text);
                delete screen;
            },
            screen);
        bar->resize(500, 60);
        window.show();
        test::drainEvents();
        QPointer<QWidget> watched(bar);
        bar->createField()->setText(" data ");
        if (byReturn) {
            // Only the press: the release would go to a widget that no longer exists.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(bar->createField(), &press);
        } else {
            bar->actionButton()->click();
        }
        test::drainEvents();
        EXPECT_EQ(submitted, std::vector<QString>{"data"});
        EXPECT_TRUE(watched.isNull());
    }
}

TEST(SharedCardsTest, MetricValueShrinksToSevenTenthsBeforeItIsCut) {
    MetricCard card("Disk used", "12", Lucide::hardDrive, Qt::blue);
    card.show();
    ElidedLabel* value = card.valueLabel();
    const int natural = value->font().pixelSize();

    card.resize(400, card.sizeHint().height());
    test::drainEvents();
    EXPECT_EQ(value->displayedFont().pixelSize(), natural);
    EXPECT_EQ(value->displayedText(), "12");

    // A value a little too wide shrinks without being cut.
    const QString text = "123456789012345";
    value->setText(text);
    const int needed = QFontMetrics(value->font()).horizontalAdvance(text);
    value->setFixedWidth(needed * 0.85);
    EXPECT_LT(value->displayedFont().pixelSize(), natural);
    EXPECT_GE(value->displayedFont().pixelSize(), std::ceil(natural * 0.7));
    EXPECT_EQ(value->displayedText(), text);

    // One far too wide stops at 0.7 of the size and is cut at its end.
    value->setFixedWidth(needed / 3);
    EXPECT_EQ(value->displayedFont().pixelSize(), static_cast<int>(std::ceil(natural * 0.7)));
    EXPECT_TRUE(value->displayedText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(value->displayedText().startsWith("12"));
}

TEST(SharedCardsTest, CardsShowTheirTextsVerbatimAsPlainText) {
    const QString markup = "<b>web</b> &amp; <i>db</i>";
    MessageCard message(markup, Lucide::info, Qt::red);
    EXPECT_EQ(message.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(message.titleLabel()->text(), markup);
    EXPECT_TRUE(message.titleLabel()->wordWrap());
    EXPECT_EQ(message.titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));

    OutputCard output("Output", markup);
    EXPECT_EQ(output.outputView()->text(), markup);
    EXPECT_TRUE(output.outputView()->isReadOnly());
    EXPECT_TRUE(output.outputView()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(output.outputView()->font().styleHint(), QFont::Monospace);
    EXPECT_EQ(output.titleLabel()->textFormat(), Qt::PlainText);

    EmptyResourceView empty(markup, markup, Lucide::database);
    EXPECT_EQ(empty.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(empty.descriptionLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(empty.descriptionLabel()->maximumWidth(), 420);
    EXPECT_EQ(empty.iconView()->size(), QSize(28, 28));

    MetricCard metric(markup, markup, Lucide::container, Qt::blue);
    EXPECT_EQ(metric.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(metric.valueLabel()->text(), markup);
}

// A message may carry an engine's answer of megabytes, or a word wider than any window: the card
// shows the answer's first few KiB with its length, and wraps the word instead of widening.
TEST(SharedCardsTest, AMessageCardShowsTheStartOfAHugeMessageAndWrapsLongWords) {
    MessageCard card(QString(20'000, 'z'), Lucide::info, Qt::red);
    EXPECT_EQ(card.titleLabel()->text(),
              QString(4096, 'z') + QString::fromUtf8("\u2026 [message cut: 20.0 kB in all]"));
    EXPECT_LT(card.minimumSizeHint().width(), 200);
    card.setTitle(QString(3000, 'y'));
    EXPECT_EQ(card.titleLabel()->text(), QString(3000, 'y'));
    EXPECT_LT(card.minimumSizeHint().width(), 200);
    EXPECT_GT(card.heightForWidth(400), 10 * card.titleLabel()->fontMetrics().height());
}

TEST(SharedCardsTest, OutputCardIsWhiteOnBlackInEveryAppearance) {
    for (const QColor& foreground : {QColor(Qt::black), QColor(Qt::white)}) {
        QWidget holder;
        QPalette palette = holder.palette();
        palette.setColor(QPalette::WindowText, foreground);
        holder.setPalette(palette);
        auto* card = new OutputCard("Output", "ok", &holder);
        EXPECT_EQ(card->outputView()->palette().color(QPalette::Text), QColor(Qt::white));
        const QColor title = card->titleLabel()->palette().color(QPalette::WindowText);
        EXPECT_EQ(title.rgb(), QColor(Qt::white).rgb());
        EXPECT_LT(title.alphaF(), 1.0);
        EXPECT_NEAR(card->fill().alphaF(), 0.88, 0.01);
        EXPECT_EQ(card->fill().rgb(), QColor(Qt::black).rgb());
    }
}

// A search pasted from a digest is one word wider than the description's 420 points: it breaks
// inside the word, so that no letter is cut off at either edge, and the view grows to hold it.
TEST(SharedCardsTest, EmptyStateBreaksAWordWiderThanItsDescription) {
    const QString digest =
        "sha256:3f9c2a71b8e04d6c9a1e5f7b2c8d0e4f6a1b3c5d7e9f0a2b4c6d8e0f1a3b5c7d";
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    auto* empty = new EmptyResourceView("No matching images",
                                        QStringLiteral("Nothing matches \u201c") + digest +
                                            QStringLiteral("\u201d."),
                                        Lucide::package);
    layout->addWidget(empty);
    test::applyPalette(&holder, test::Palette::light);
    holder.resize(700, 400);
    holder.show();
    test::drainEvents();
    QLabel* description = empty->descriptionLabel();
    EXPECT_LE(description->width(), 420);
    EXPECT_GE(description->height(), description->heightForWidth(description->width()));
    const auto ink = test::inkColumns(description, 0, description->height());
    ASSERT_TRUE(ink.has_value());
    EXPECT_GT(ink->first, 0);
    EXPECT_LT(ink->second, description->width() - 1);
    // Three lines: the words, then the digest in two pieces.
    EXPECT_GE(description->heightForWidth(description->width()),
              3 * description->fontMetrics().height());
}

// A program's output is read like a terminal's: a line that starts in Arabic or Hebrew keeps its
// indentation at the left, where the lines around it start, instead of moving to the right edge.
TEST(SharedCardsTest, OutputLineStartingInARightToLeftScriptStaysAtTheLeft) {
    OutputCard card("Output", QString());
    card.resize(600, 200);
    card.show();
    card.setOutput(QString::fromUtf8("build:\n  \u062e\u0637\u0623: missing file"));
    test::drainEvents();
    QWidget* text = card.outputView()->viewport();
    const int line = text->fontMetrics().lineSpacing();
    const auto first = test::inkColumns(text, 0, line);
    const auto second = test::inkColumns(text, line + line / 4, 2 * line + line / 2);
    ASSERT_TRUE(first.has_value() && second.has_value());
    const int space = text->fontMetrics().horizontalAdvance(' ');
    EXPECT_GE(second->first, first->first + space);
    EXPECT_LE(second->first, first->first + 3 * space);
}

} // namespace
} // namespace tidewell
