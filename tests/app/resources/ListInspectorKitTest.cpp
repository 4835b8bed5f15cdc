#include "app/resources/EmptyInspector.h"
#include "app/resources/InspectorAction.h"
#include "app/resources/InspectorHeader.h"
#include "app/resources/InspectorStatBlock.h"
#include "app/resources/ResourceAvatar.h"
#include "app/resources/ResourceSplitPane.h"
#include "app/resources/RowActionButton.h"
#include "app/resources/SelectableResourceRow.h"
#include "app/shell/AppTheme.h"
#include "app/shell/ElidedLabel.h"
#include "app/support/Contrast.h"
#include "app/support/EventLoop.h"
#include "app/support/QtPrinting.h"
#include "app/support/TextInk.h"
#include "app/support/WidgetEvents.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(ListInspectorKitTest, InitialsTakeTheFirstTwoLettersLowerCased) {
    const std::pair<QString, QString> cases[] = {
        {"nginx:latest", "ng"},
        {"Web App", "we"},
        {"a1", "a1"},
        {"42", "42"},
        {"", ""},
        {"x", "x"},
        {"ÄBC", "äb"},
        {"a1b2c3d4e5f6", "ab"},
        {"9-to-5", "to"},
        // A letter with a combining mark is one character.
        {QString::fromUtf8("E\u0301clair"), QString::fromUtf8("e\u0301c")},
        {"_/_", "_/"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ResourceAvatar::initials(text), expected) << text.toStdString();
    }
}

TEST(ListInspectorKitTest, AvatarIsTintedOnlyWhenOn) {
    QWidget holder;
    AppTheme::write(&holder, AppTheme::light());
    auto* avatar = new ResourceAvatar("ng", QColor(10, 200, 30), true, &holder);
    EXPECT_EQ(avatar->size(), QSize(27, 27));
    EXPECT_EQ(avatar->textColor(), QColor(10, 200, 30));
    EXPECT_EQ(avatar->fillColor().rgb(), QColor(10, 200, 30).rgb());
    EXPECT_NEAR(avatar->fillColor().alphaF(), 0.22, 0.005);
    avatar->setOn(false);
    EXPECT_EQ(avatar->textColor(), AppTheme::light().textSecondary);
    EXPECT_EQ(avatar->fillColor().rgb(), QColor(Qt::gray).rgb());
    EXPECT_NEAR(avatar->fillColor().alphaF(), 0.22, 0.005);
}

// On the selected row's accent a tinted monogram would all but vanish: it is white there.
TEST(ListInspectorKitTest, AvatarIsWhiteOnTheSelectedRow) {
    QWidget holder;
    AppTheme::write(&holder, AppTheme::light());
    auto* avatar = new ResourceAvatar("ng", QColor(10, 120, 250), true, &holder);
    for (const bool on : {true, false}) {
        avatar->setOn(on);
        avatar->setSelected(true);
        EXPECT_EQ(avatar->textColor(), QColor(Qt::white));
        EXPECT_EQ(avatar->fillColor().rgb(), QColor(Qt::white).rgb());
        EXPECT_NEAR(avatar->fillColor().alphaF(), 0.22, 0.005);
        avatar->setSelected(false);
        EXPECT_NE(avatar->textColor(), QColor(Qt::white));
    }
}

TEST(ListInspectorKitTest, RowBackgroundPrefersSelectionOverHover) {
    for (const AppTheme* theme : {&AppTheme::dark(), &AppTheme::light()}) {
        EXPECT_EQ(SelectableResourceRow::rowBackground(*theme, true, true), theme->accent);
        EXPECT_EQ(SelectableResourceRow::rowBackground(*theme, true, false), theme->accent);
        EXPECT_EQ(SelectableResourceRow::rowBackground(*theme, false, true), theme->rowHover);
        EXPECT_EQ(SelectableResourceRow::rowBackground(*theme, false, false).alpha(), 0);
    }
}

TEST(ListInspectorKitTest, RowActionColourFollowsDestructiveAndSelection) {
    for (const AppTheme* theme : {&AppTheme::dark(), &AppTheme::light()}) {
        // On the selected row the accent is behind every icon: the destructive colour all but
        // vanishes there, so Delete is drawn like its neighbours.
        for (bool destructive : {true, false}) {
            EXPECT_GE(
                test::contrast(test::over(RowActionButton::iconColor(*theme, destructive, true),
                                          theme->accent),
                               theme->accent),
                3)
                << destructive;
            EXPECT_GE(
                test::contrast(test::over(RowActionButton::iconColor(*theme, destructive, false),
                                          theme->windowBackground),
                               theme->windowBackground),
                3)
                << destructive;
        }
        const QColor faded = RowActionButton::iconColor(*theme, true, false);
        EXPECT_EQ(faded.rgb(), theme->destructive.rgb());
        EXPECT_NEAR(faded.alphaF(), 0.8, 0.005);
        const QColor white = RowActionButton::iconColor(*theme, false, true);
        EXPECT_EQ(white.rgb(), QColor(Qt::white).rgb());
        EXPECT_NEAR(white.alphaF(), 0.9, 0.005);
        EXPECT_EQ(RowActionButton::iconColor(*theme, false, false), theme->textSecondary);
    }
}

// One row of a themed list, as a screen builds it: a label as content, two row actions.
class RowFixture : public ::testing::Test {
protected:
    RowFixture() {
        AppTheme::write(&window, AppTheme::light());
        auto* content = new QLabel("web-1");
        stop = new RowActionButton(Lucide::square, "Stop <web-1>", "Stop web-1", false, false,
                                   [this] { ++stops; });
        remove = new RowActionButton(Lucide::trash, "Delete", "Delete web-1", true, false,
                                     [this] { ++removals; });
        row = new SelectableResourceRow(
            false, "web-1", [this] { ++selections; }, content, {stop, remove}, &window);
        row->resize(600, 44);
        window.resize(600, 44);
        window.show();
        test::drainEvents();
    }

    QPoint inWindow(QWidget* widget, QPoint local) const { return widget->mapTo(&window, local); }

    QWidget window;
    SelectableResourceRow* row;
    RowActionButton* stop;
    RowActionButton* remove;
    int selections = 0;
    int stops = 0;
    int removals = 0;
};

TEST_F(RowFixture, IsFortyFourHighWithItsActionsAfterTheContent) {
    EXPECT_EQ(row->height(), 44);
    EXPECT_EQ(stop->size(), QSize(24, 24));
    EXPECT_LT(row->selectButton()->geometry().right(), stop->geometry().left());
    EXPECT_EQ(stop->geometry().left() - row->selectButton()->geometry().right() - 1, 9);
    EXPECT_EQ(row->width() - remove->geometry().right() - 1, 12);
    EXPECT_EQ(stop->toolTip().contains("&lt;web-1&gt;"), true);
    EXPECT_EQ(stop->accessibleName(), "Stop web-1");
}

TEST_F(RowFixture, ClickAnywhereOnTheMainAreaSelectsAndActionsOnlyAct) {
    // The label's own text, the empty space right of it, and the far end before the actions.
    const QRect area = row->selectButton()->geometry();
    for (QPoint point : {QPoint(area.left() + 5, 22), QPoint(area.center().x(), 22),
                         QPoint(area.right() - 1, 40)}) {
        test::clickAt(&window, inWindow(row, point));
    }
    EXPECT_EQ(selections, 3);
    EXPECT_EQ(stops, 0);

    test::clickAt(&window, inWindow(stop, QPoint(1, 1)));
    test::clickAt(&window, inWindow(remove, QPoint(12, 12)));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(selections, 3);
}

TEST_F(RowFixture, HoverAndSelectionPaintTheBackground) {
    // The offscreen pointer may rest over the new window; move it away first.
    QEvent away(QEvent::Leave);
    QApplication::sendEvent(row, &away);
    EXPECT_FALSE(row->isHovered());
    EXPECT_EQ(row->rowBackground().alpha(), 0);
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->isHovered());
    EXPECT_EQ(row->rowBackground(), AppTheme::light().rowHover);

    row->setSelected(true);
    EXPECT_EQ(row->rowBackground(), AppTheme::light().accent);
    QImage image = row->grab().toImage();
    EXPECT_EQ(image.pixelColor(200, 10), AppTheme::light().accent);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_FALSE(row->isHovered());
    row->setSelected(false);
    EXPECT_EQ(row->rowBackground().alpha(), 0);
}

TEST_F(RowFixture, SelectionIsReportedToAccessibility) {
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(row->selectButton());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(QAccessible::Name), "web-1");
    EXPECT_FALSE(button->state().selected);
    row->setSelected(true);
    EXPECT_TRUE(button->state().selected);
}

TEST(ListInspectorKitTest, SplitPaneGivesTheInspectorItsFixedWidth) {
    auto* list = new QWidget;
    auto* inspector = new EmptyInspector;
    ResourceSplitPane pane(list, inspector);
    pane.resize(1000, 500);
    pane.show();
    test::drainEvents();
    EXPECT_EQ(inspector->width(), 404);
    EXPECT_EQ(list->x(), 0);
    EXPECT_EQ(inspector->geometry().right(), 999);
    EXPECT_EQ(inspector->x() - list->geometry().right() - 1, 1); // the hairline
}

TEST(ListInspectorKitTest, InspectorActionTitlesStayReadableOnTheirFillInBothPalettes) {
    for (const AppTheme* theme : {&AppTheme::dark(), &AppTheme::light()}) {
        QWidget holder;
        AppTheme::write(&holder, *theme);
        auto* plain = new InspectorAction(
            "Pull again", false, false, [] {}, &holder);
        auto* prominent = new InspectorAction(
            "Run", true, false, [] {}, &holder);
        auto* destructive = new InspectorAction(
            "Delete", false, true, [] {}, &holder);
        // White on the dark sidebar colour; the primary text on the light one, where white
        // would not show.
        EXPECT_EQ(plain->titleColor(),
                  theme == &AppTheme::dark() ? QColor(Qt::white) : theme->textPrimary);
        EXPECT_EQ(prominent->titleColor(), QColor(Qt::white));
        EXPECT_EQ(plain->fillColor(), theme->sidebarBackground);
        EXPECT_EQ(prominent->fillColor(), theme->accent);
        EXPECT_EQ(destructive->titleColor(), theme->destructive);
        EXPECT_EQ(plain->height(), 22);
        EXPECT_EQ(plain->sizeHint().width(),
                  plain->fontMetrics().horizontalAdvance("Pull again") + 24);
    }
}

TEST(ListInspectorKitTest, InspectorActionRunsItsAction) {
    int runs = 0;
    InspectorAction action("Delete & purge", false, true, [&runs] { ++runs; });
    action.resize(action.sizeHint());
    action.show();
    test::drainEvents();
    test::clickAt(&action, QPoint(5, 5));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(action.title(), "Delete & purge");
    EXPECT_TRUE(action.shortcut().isEmpty());
}

TEST(ListInspectorKitTest, HeaderCutsTheSubtitleInTheMiddleAndTheTitleAtTheEnd) {
    const QString subtitle = "sha256:" + QString(64, 'a') + "zzzz";
    const QString title = "a-very-long-container-name-" + QString(80, 'b');
    InspectorHeader header(title, subtitle, std::nullopt, {});
    header.resize(404, header.sizeHint().height());
    header.show();
    test::drainEvents();
    EXPECT_EQ(header.pillLabel(), nullptr);

    const QString shownSubtitle = header.subtitleLabel()->displayedText();
    EXPECT_TRUE(shownSubtitle.startsWith("sha256:aa"));
    EXPECT_TRUE(shownSubtitle.endsWith("zzzz"));
    EXPECT_TRUE(shownSubtitle.contains(QChar(0x2026)));
    const QString shownTitle = header.titleLabel()->displayedText();
    EXPECT_TRUE(shownTitle.startsWith("a-very-long"));
    EXPECT_TRUE(shownTitle.endsWith(QChar(0x2026)));
    EXPECT_EQ(header.subtitleLabel()->height(), header.subtitleLabel()->fontMetrics().height());
}

TEST(ListInspectorKitTest, HeaderShowsThePillAndThePaletteColours) {
    QWidget holder;
    AppTheme::write(&holder, AppTheme::light());
    auto* header = new InspectorHeader("<b>web</b>", "abc", QString("<i>linux/arm64</i>"),
                                       {new InspectorAction("Start", true, false, [] {})}, &holder);
    ASSERT_NE(header->pillLabel(), nullptr);
    EXPECT_EQ(header->pillLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(header->pillLabel()->text(), "<i>linux/arm64</i>");
    EXPECT_EQ(header->titleLabel()->text(), "<b>web</b>");
    EXPECT_EQ(header->pillLabel()->palette().color(QPalette::WindowText),
              AppTheme::light().textSecondary);

    AppTheme::write(&holder, AppTheme::dark());
    EXPECT_EQ(header->pillLabel()->palette().color(QPalette::WindowText),
              AppTheme::dark().textSecondary);
}

TEST(ListInspectorKitTest, StatBlockShowsEveryRowInOrderAsSelectablePlainText) {
    InspectorStatBlock block(
        {{"Used by", "web", false}, {"Used by", "db", false}, {"ID", "<b>0123456789ab</b>", true}});
    ASSERT_EQ(block.rowCount(), 3);
    EXPECT_EQ(block.keyLabel(0)->text(), "Used by");
    EXPECT_EQ(block.keyLabel(1)->text(), "Used by");
    EXPECT_EQ(block.valueLabel(1)->text(), "db");
    EXPECT_EQ(block.valueLabel(2)->text(), "<b>0123456789ab</b>");
    EXPECT_EQ(block.valueLabel(2)->document()->toRawText(), "<b>0123456789ab</b>");
    EXPECT_EQ(block.valueLabel(2)->font().styleHint(), QFont::Monospace);
    EXPECT_TRUE(block.valueLabel(0)->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(block.keyLabel(0)->width(), 96);
    EXPECT_TRUE(block.valueLabel(2)->document()->defaultTextOption().alignment() & Qt::AlignRight);

    InspectorStatBlock empty({});
    EXPECT_EQ(empty.rowCount(), 0);
}

TEST(ListInspectorKitTest, StatRowsAreAsTallAsTheirTextAtTheCardsWidth) {
    // A short value is one line whatever its font; a long one wraps to the lines it needs and
    // no more, however the label would prefer to be shaped on its own.
    const QString command = "sh -c 'trap \"exit 0\" TERM; while true; do sleep 1; done'";
    InspectorStatBlock block({{"Status", "Up 2 hours (healthy)", false},
                              {"Container ID", "3f9c2a71b8e0", true},
                              {"Command", command, true}});
    block.resize(404, 600);
    block.show();
    test::drainEvents();
    for (int row = 0; row < block.rowCount(); ++row) {
        auto* value = block.valueLabel(row);
        EXPECT_EQ(value->height(), value->heightForWidth(value->width())) << row;
        EXPECT_EQ(value->parentWidget()->height(), value->height() + 18) << row;
    }
    EXPECT_EQ(block.valueLabel(0)->height(), block.valueLabel(0)->fontMetrics().height());
}

// A value that starts in Arabic (a Compose project's name) ends at the card's trailing edge like
// every other value, not at the start of its column, and a service's state stays after its name.
TEST(ListInspectorKitTest, StatValuesInEveryScriptEndAtTheTrailingEdge) {
    const QString project = QString::fromUtf8("\u0645\u062a\u062c\u0631");
    InspectorStatBlock block({{"Container ID", "aa11bb22cc33", true},
                              {"Stack", project, false},
                              {"Network", "default_" + project, false},
                              {"Status", project + " running", false}});
    AppTheme::write(&block, AppTheme::dark());
    block.resize(404, 400);
    block.show();
    test::drainEvents();
    const auto rightEdge = [&](int row) {
        auto* value = block.valueLabel(row);
        const auto ink = test::inkColumns(value, 0, value->height());
        EXPECT_TRUE(ink.has_value()) << row;
        return ink ? ink->second : -1;
    };
    const int latin = rightEdge(0);
    EXPECT_GT(latin, block.valueLabel(0)->width() / 2);
    for (int row : {1, 2, 3}) {
        EXPECT_NEAR(rightEdge(row), latin, 4) << row;
    }
    // "running" follows the name, to its right, as the window reads.
    const QTextBlock status = block.valueLabel(3)->document()->firstBlock();
    const QTextLine line = status.layout()->lineAt(0);
    EXPECT_GT(line.cursorToX(status.text().indexOf("running")), line.cursorToX(0));
}

TEST(ListInspectorKitTest, EmptyInspectorSaysNoSelection) {
    QWidget holder;
    AppTheme::write(&holder, AppTheme::light());
    auto* empty = new EmptyInspector(&holder);
    EXPECT_EQ(empty->label()->text(), "No Selection");
    EXPECT_EQ(empty->label()->palette().color(QPalette::WindowText),
              AppTheme::light().textSecondary);
    empty->resize(404, 300);
    EXPECT_EQ(empty->grab().toImage().pixelColor(5, 5), AppTheme::light().windowBackground);
}

} // namespace
} // namespace tidewell
