#include "app/shell/DashboardWindow.h"

#include "app/shell/ContainerLogsSheet.h"
#include "app/shell/DashboardSidebar.h"
#include "app/shell/ElidedLabel.h"
#include "app/shell/LucideBundle.h"
#include "app/shell/LucideIcon.h"
#include "tests/app/support/RuntimeHarness.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

using D = DashboardDestination;
using test::RuntimeHarness;
using test::runUntil;

// Screens that record what the window tells them.
struct ScreenLog {
    std::map<D, int> made;
    std::map<D, QString> searched;
    int focusPulls = 0;
    std::map<D, QWidget*> widgets;

    DashboardScreens screens() {
        DashboardScreens screens;
        for (D d : dashboard::allDestinations()) {
            const_cast<DashboardScreens::Maker&>(screens.maker(d)) = [this, d](QWidget* parent) {
                ++made[d];
                DashboardScreen screen = DashboardScreens::placeholder(d, parent);
                widgets[d] = screen.widget;
                if (d != D::overview) {
                    screen.setSearchText = [this, d](const QString& text) { searched[d] = text; };
                }
                if (d == D::images) {
                    screen.focusPull = [this] { ++focusPulls; };
                }
                return screen;
            };
        }
        return screens;
    }
};

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

DockerContainerSummary windowContainer(std::string id, std::string state) {
    DockerContainerSummary record;
    record.id = std::move(id);
    record.state = std::move(state);
    return record;
}

TEST(DashboardWindowTest, EachAppearanceRefreshesAdoptsTheContextAndStartsOneMonitor) {
    RuntimeHarness h;
    h.engineUp();
    h.docker.setInstalled({"default"});
    h->dockerContextTakeoverPreference().setEnabled(true);
    ScreenLog log;
    DashboardWindow window(*h, h.defaults, log.screens());
    EXPECT_FALSE(h->monitorTask().has_value());

    window.show();
    ASSERT_TRUE(runUntil([&] { return !window.isAppearing(); }));
    const auto requests = h.transport->requests();
    for (const char* line : {"GET /_ping", "GET /images/json", "GET /containers/json?all=1",
                             "GET /volumes", "GET /networks", "GET /system/df"}) {
        EXPECT_TRUE(contains(requests, line)) << line;
    }
    const auto operations = h.docker.operations();
    EXPECT_TRUE(std::any_of(operations.begin(), operations.end(), [](const std::string& op) {
        return op.starts_with("install ");
    })) << "the enabled takeover installs the missing context";
    EXPECT_TRUE(h->monitorTask().has_value());

    window.hide();
    EXPECT_FALSE(h->monitorTask().has_value());

    // Shown again: the whole sequence once more, and one new monitor.
    const auto before = h.transport->requests().size();
    window.show();
    ASSERT_TRUE(runUntil([&] { return !window.isAppearing(); }));
    EXPECT_GT(h.transport->requests().size(), before);
    EXPECT_TRUE(h->monitorTask().has_value());
    window.hide();
    h.settle();
}

TEST(DashboardWindowTest, HidingTheWindowDuringTheSequenceStartsNoMonitor) {
    RuntimeHarness h;
    ScreenLog log;
    DashboardWindow window(*h, h.defaults, log.screens());
    window.show();
    // The refresh waits on the engine's first answer while the window goes away.
    ASSERT_EQ(h.transport->waitForHeld(), "GET /_ping");
    window.hide();
    h.engineUp();
    h.transport->release(test::SteppedTransport::Reply::json(200, "OK"));
    ASSERT_TRUE(runUntil([&] { return !window.isAppearing(); }));
    h.settle();
    EXPECT_FALSE(h->monitorTask().has_value());
}

TEST(DashboardWindowTest, TheSubtitleCountsWhatTheDestinationShows) {
    RuntimeHarness h;
    ScreenLog log;
    DashboardWindow window(*h, h.defaults, log.screens());
    EXPECT_EQ(window.selection(), D::containers);
    EXPECT_EQ(window.title(), "Containers");
    // Nothing is listed while the runtime's state is unknown: no count of none.
    EXPECT_EQ(window.subtitle(), "");
    h->setRuntimeState(RuntimeState::running());
    EXPECT_EQ(window.subtitle(), "0 of 0 running");

    h->setContainers({windowContainer("a", "running"), windowContainer("b", "exited"),
                      windowContainer("c", "running"), windowContainer("d", "created"),
                      windowContainer("e", "exited")});
    EXPECT_EQ(window.subtitle(), "2 of 5 running");
    DockerImageSummary image;
    image.id = "sha256:1";
    h->setImages({image});
    window.setSelection(D::images);
    EXPECT_EQ(window.title(), "Images");
    EXPECT_EQ(window.subtitle(), "1 images");
    window.setSelection(D::networks);
    EXPECT_EQ(window.subtitle(), "0 networks");
    window.setSelection(D::stacks);
    EXPECT_EQ(window.subtitle(), "0 stacks");
    h->setRuntimeState(RuntimeState::starting());
    window.setSelection(D::overview);
    EXPECT_EQ(window.title(), "Overview");
    EXPECT_EQ(window.subtitle(), "Starting runtime…");
}

TEST(DashboardWindowTest, ToolbarItemsFollowTheGatesAndBusyMarkers) {
    RuntimeHarness h;
    ScreenLog log;
    DashboardWindow window(*h, h.defaults, log.screens());
    h->setRuntimeState(RuntimeState::starting());
    h->setIsStarting(true);
    EXPECT_FALSE(window.runImageButton()->isEnabled());
    EXPECT_FALSE(window.reclaimSpaceAction()->isEnabled());
    EXPECT_FALSE(window.refreshAction()->isEnabled());

    h->setRuntimeState(RuntimeState::running());
    h->setIsStarting(false);
    EXPECT_TRUE(window.runImageButton()->isEnabled());
    EXPECT_TRUE(window.reclaimSpaceAction()->isEnabled());
    EXPECT_TRUE(window.refreshAction()->isEnabled());

    h->setBusyResource("data");
    EXPECT_FALSE(window.reclaimSpaceAction()->isEnabled());
    h->setBusyResource(std::nullopt);
    h->setIsLoading(true);
    EXPECT_FALSE(window.refreshAction()->isEnabled());
    EXPECT_TRUE(window.reclaimSpaceAction()->isEnabled());

    window.confirmReclaimSpace();
    QMessageBox* box = window.reclaimConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), "Remove stopped containers and unused images?");
    EXPECT_EQ(box->informativeText(),
              "Volumes are not touched. Remove unused volumes from the Volumes screen.");
    QStringList buttons;
    for (QAbstractButton* button : box->buttons()) {
        buttons << button->text();
    }
    EXPECT_TRUE(buttons.contains("Reclaim Space"));
    EXPECT_TRUE(buttons.contains("Cancel") || buttons.contains("&Cancel"));
    box->reject();
}

TEST(DashboardWindowTest, ScreensAreMadeAfreshAndTheSearchTextFollowsThem) {
    RuntimeHarness h;
    ScreenLog log;
    DashboardWindow window(*h, h.defaults, log.screens());
    EXPECT_EQ(log.made[D::containers], 1);
    window.searchField()->setText("web");
    EXPECT_EQ(log.searched[D::containers], "web");

    window.setSelection(D::images);
    EXPECT_EQ(log.searched[D::images], "web") << "the next screen filters at once";
    window.setSelection(D::overview);
    EXPECT_EQ(window.searchText(), "web");
    window.setSelection(D::containers);
    EXPECT_EQ(log.made[D::containers], 2) << "coming back makes the screen anew";
    EXPECT_EQ(window.currentScreen(), log.widgets[D::containers]);

    // The sidebar's choice changes the screen as well.
    emit window.sidebar()->selectionChanged(D::volumes);
    EXPECT_EQ(window.selection(), D::volumes);
    EXPECT_EQ(window.title(), "Volumes");
}

TEST(DashboardWindowTest, ClosingAndOpeningAgainStartsAfresh) {
    RuntimeHarness h;
    h.engineUp();
    ScreenLog log;
    DashboardWindow window(*h, h.defaults, log.screens());
    window.show();
    ASSERT_TRUE(runUntil([&] { return !window.isAppearing(); }));
    h->setRuntimeState(RuntimeState::running());
    window.setSelection(D::images);
    window.searchField()->setText("web");
    window.confirmReclaimSpace();
    QPointer<QWidget> images = log.widgets[D::images];
    QPointer<QMessageBox> confirmation = window.reclaimConfirmation();
    ASSERT_NE(confirmation, nullptr);

    window.close();
    window.show();
    EXPECT_EQ(window.selection(), D::containers);
    EXPECT_EQ(window.title(), "Containers");
    EXPECT_TRUE(window.sidebar()->row(D::containers)->isSelected());
    EXPECT_EQ(window.searchText(), "");
    EXPECT_EQ(log.made[D::containers], 2) << "the screen is made anew";
    EXPECT_EQ(window.currentScreen(), log.widgets[D::containers]);
    EXPECT_EQ(log.searched[D::containers], "");
    ASSERT_TRUE(runUntil([&] { return !window.isAppearing() && !images && !confirmation; }))
        << "the screen and the confirmation of the closed window are gone";
    window.hide();
    h.settle();
}

TEST(DashboardWindowTest, IconsFindTheirFilesThroughTheProgramsBundleResolvedOnce) {
    RuntimeHarness h;
    ScreenLog log;
    DashboardWindow window(*h, h.defaults, log.screens());
    const auto icons = window.findChildren<LucideIcon*>();
    ASSERT_GE(icons.size(), 2);
    const auto bundle = LucideBundle::of(icons.front());
    EXPECT_EQ(LucideBundle::of(icons.back()), bundle) << "one lookup for the whole window";
    EXPECT_EQ(LucideBundle::of(&window), bundle);
    EXPECT_EQ(
        bundle->resolvedBundle(),
        std::make_shared<const LucideBundle>(AppBundle::ofRunningProgram())->resolvedBundle());
}

TEST(DashboardWindowTest, RunImageOpensImagesAndFocusesThePullFieldOnce) {
    RuntimeHarness h;
    ScreenLog log;
    DashboardWindow window(*h, h.defaults, log.screens());
    h->setRuntimeState(RuntimeState::running());
    window.setSelection(D::overview);
    window.runImage();
    EXPECT_EQ(window.selection(), D::images);
    EXPECT_EQ(log.focusPulls, 1);
    EXPECT_TRUE(window.sidebar()->row(D::images)->isSelected());
}

TEST(DashboardWindowTest, TheLogsSheetLivesExactlyWhileTheModelHoldsLogs) {
    RuntimeHarness h;
    ScreenLog log;
    DashboardWindow window(*h, h.defaults, log.screens());
    h->setLogs("hello\nworld");
    ASSERT_NE(window.logsSheet(), nullptr);
    EXPECT_EQ(window.logsSheet()->title(), "Logs");
    h->setLogsContainerName("web");
    EXPECT_EQ(window.logsSheet()->title(), "Logs · web");

    window.logsSheet()->reject(); // Escape or Close
    EXPECT_FALSE(h->logs().has_value());
    EXPECT_FALSE(h->logsContainerName().has_value());
    test::drainEvents();
    EXPECT_EQ(window.logsSheet(), nullptr);
}

// A log line that starts in Hebrew reads left to right like the others: it starts at the left
// edge, and the words after it stand to its right.
TEST(DashboardWindowTest, TheLogsSheetLaysLinesOutLeftToRight) {
    RuntimeHarness h;
    ScreenLog log;
    DashboardWindow window(*h, h.defaults, log.screens());
    h->setLogs("\u05E9\u05DC\u05D5\u05DD world");
    ASSERT_NE(window.logsSheet(), nullptr);
    QPlainTextEdit* text = window.logsSheet()->text();
    const QTextBlock block = text->document()->firstBlock();
    text->document()->documentLayout()->blockBoundingRect(block); // lays the block out
    const QTextLine line = block.layout()->lineAt(0);
    EXPECT_GT(line.cursorToX(5), line.cursorToX(0)) << "\"world\" stands left of the Hebrew";
}

// A container name longer than the sheet is wide: the title is cut at its end with "…" instead
// of being clipped mid-letter, and Close stays whole beside it.
TEST(DashboardWindowTest, TheLogsSheetCutsALongContainerNameAndKeepsCloseBesideIt) {
    RuntimeHarness h;
    ScreenLog log;
    DashboardWindow window(*h, h.defaults, log.screens());
    const std::string name =
        "k8s_POD_customer-portal-frontend-deployment-7f9c8d6b5-x2x9z_production-namespace_"
        "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0_0";
    h->setLogsContainerName(name);
    h->setLogs("hello");
    ContainerLogsSheet* sheet = window.logsSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->resize(720, 460);
    test::drainEvents();
    auto* title = sheet->findChild<ElidedLabel*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Logs · " + QString::fromStdString(name));
    EXPECT_TRUE(title->displayedText().startsWith("Logs · k8s_POD_"))
        << title->displayedText().toStdString();
    EXPECT_TRUE(title->displayedText().endsWith(QStringLiteral("…")))
        << title->displayedText().toStdString();
    auto* close = sheet->findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Close");
    EXPECT_LE(title->geometry().right(), close->geometry().left());
    EXPECT_TRUE(sheet->rect().contains(close->geometry()));
    EXPECT_GE(close->width(), close->sizeHint().width());
}

} // namespace
} // namespace tidewell

namespace tidewell {
namespace {

// While its menu is open the menu holds the pointer, so "More" never hears it leave: once the
// menu closes, the button must not keep the hover fill that reads as pressed.
TEST(DashboardWindowTest, TheMoreButtonLetsGoOfThePointerWhenItsMenuCloses) {
    test::RuntimeHarness h;
    DashboardWindow window(*h, h.defaults, DashboardScreens{});
    window.resize(1100, 720);
    window.show();
    test::drainEvents();
    QToolButton* more = nullptr;
    for (auto* button : window.findChildren<QToolButton*>()) {
        if (button->accessibleName() == "More") {
            more = button;
        }
    }
    ASSERT_NE(more, nullptr);
    more->setAttribute(Qt::WA_UnderMouse, true);
    QCursor::setPos(window.mapToGlobal(QPoint(1, 1)));
    emit more->menu()->aboutToHide();
    EXPECT_FALSE(more->underMouse());
    EXPECT_FALSE(more->isDown());
}

} // namespace
} // namespace tidewell
