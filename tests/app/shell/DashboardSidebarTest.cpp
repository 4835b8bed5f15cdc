#include "app/shell/DashboardSidebar.h"

#include "app/platform/JsonUserDefaults.h"
#include "tests/app/support/ModelHarness.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace tidewell {
namespace {

using D = DashboardDestination;
using test::ModelHarness;

DockerContainerSummary container(std::string id, std::string state) {
    DockerContainerSummary record;
    record.id = std::move(id);
    record.state = std::move(state);
    return record;
}

TEST(DashboardSidebarTest, TheStoredTextNamesHiddenRowsByExactRawValue) {
    struct Case {
        const char* stored;
        std::set<D> hidden;
    };
    const Case cases[] = {
        {"", {}},
        {"networks,,bogus,Images", {D::networks}},
        {" images", {}},
        {"images,volumes", {D::images, D::volumes}},
        {"overview,stacks", {D::overview, D::stacks}},
        {"containers,images,networks,stacks,volumes",
         {D::containers, D::images, D::networks, D::stacks, D::volumes}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DashboardSidebar::parseHidden(c.stored), c.hidden) << c.stored;
    }
    EXPECT_EQ(DashboardSidebar::storedText({D::volumes, D::images}), "images,volumes");
    EXPECT_EQ(DashboardSidebar::storedText(
                  {D::volumes, D::stacks, D::networks, D::images, D::containers}),
              "containers,images,networks,stacks,volumes");
    EXPECT_EQ(DashboardSidebar::storedText({}), "");
}

TEST(DashboardSidebarTest, HiddenRowsAreRememberedAcrossARestartOfTheProgram) {
    QTemporaryDir home;
    const std::filesystem::path file = home.filePath("config/tidewell/defaults.json").toStdString();
    ModelHarness model;
    {
        JsonUserDefaults defaults(file);
        DashboardSidebar sidebar(*model, defaults);
        sidebar.setShown(D::volumes, false);
        sidebar.setShown(D::images, false);
        EXPECT_TRUE(sidebar.row(D::volumes)->isHidden());
        EXPECT_FALSE(sidebar.row(D::containers)->isHidden());
    }
    nlohmann::json stored;
    std::ifstream(file) >> stored;
    EXPECT_EQ(stored.at("sidebarHiddenItems"), "images,volumes");

    JsonUserDefaults reopened(file);
    DashboardSidebar sidebar(*model, reopened);
    EXPECT_EQ(sidebar.hidden(), (std::set<D>{D::images, D::volumes}));
    EXPECT_TRUE(sidebar.row(D::images)->isHidden());
    EXPECT_TRUE(sidebar.row(D::volumes)->isHidden());
    EXPECT_FALSE(sidebar.row(D::stacks)->isHidden());

    sidebar.setShown(D::images, true);
    sidebar.setShown(D::volumes, true);
    EXPECT_EQ(std::get<std::string>(*JsonUserDefaults(file).object("sidebarHiddenItems")), "");
}

TEST(DashboardSidebarTest, HidingTheSelectedRowMovesTheSelectionToTheOverview) {
    ModelHarness model;
    DashboardSidebar sidebar(*model, model.defaults);
    test::SignalCount chosen(&sidebar, &DashboardSidebar::selectionChanged);
    sidebar.setSelection(D::images);

    sidebar.setShown(D::volumes, false);
    EXPECT_EQ(sidebar.selection(), D::images);
    EXPECT_EQ(chosen(), 0);

    sidebar.setShown(D::images, false);
    EXPECT_EQ(sidebar.selection(), D::overview);
    ASSERT_EQ(chosen(), 1);
    EXPECT_TRUE(sidebar.row(D::overview)->isSelected());
}

TEST(DashboardSidebarTest, TheOverviewRowShowsWhateverTheStoredTextSays) {
    ModelHarness model;
    model.defaults.set("sidebarHiddenItems", std::string("overview,containers"));
    DashboardSidebar sidebar(*model, model.defaults);
    EXPECT_FALSE(sidebar.row(D::overview)->isHidden());
    EXPECT_TRUE(sidebar.row(D::containers)->isHidden());
    // The window may still show the hidden destination; no row is highlighted then.
    sidebar.setSelection(D::containers);
    for (D d : dashboard::allDestinations()) {
        EXPECT_EQ(sidebar.row(d)->isSelected(), d == D::containers);
    }
    // The stored overview entry is kept on the next change.
    sidebar.setShown(D::containers, true);
    EXPECT_EQ(std::get<std::string>(*model.defaults.object("sidebarHiddenItems")), "overview");
}

TEST(DashboardSidebarTest, BadgesFollowTheModel) {
    ModelHarness model;
    DashboardSidebar sidebar(*model, model.defaults);
    EXPECT_EQ(sidebar.row(D::containers)->badge(), "0/0");
    EXPECT_EQ(sidebar.row(D::images)->badge(), "0");
    EXPECT_EQ(sidebar.row(D::stacks)->badge(), "0");
    EXPECT_EQ(sidebar.row(D::overview)->badge(), "");

    model->setContainers(
        {container("a", "running"), container("b", "exited"), container("c", "Running")});
    DockerImageSummary image;
    image.id = "sha256:1";
    DockerVolumeSummary data, cache;
    data.name = "data";
    cache.name = "cache";
    model->setImages({image});
    model->setVolumes({data, cache});
    EXPECT_EQ(sidebar.row(D::containers)->badge(), "2/3");
    EXPECT_EQ(sidebar.row(D::images)->badge(), "1");
    EXPECT_EQ(sidebar.row(D::volumes)->badge(), "2");
    EXPECT_EQ(sidebar.row(D::networks)->badge(), "0");

    model->setContainers({});
    EXPECT_EQ(sidebar.row(D::containers)->badge(), "0/0");
}

TEST(DashboardSidebarTest, TheContextMenuTogglesEachDockerRow) {
    ModelHarness model;
    DashboardSidebar sidebar(*model, model.defaults);
    sidebar.setShown(D::stacks, false);
    std::unique_ptr<QMenu> menu(sidebar.makeContextMenu(nullptr));
    QStringList titles;
    QList<QAction*> toggles;
    for (QAction* action : menu->actions()) {
        if (action->isCheckable()) {
            titles << action->text();
            toggles << action;
        }
    }
    EXPECT_EQ(titles, (QStringList{"Containers", "Stacks", "Images", "Volumes", "Networks"}));
    EXPECT_TRUE(toggles[0]->isChecked());
    EXPECT_FALSE(toggles[1]->isChecked());

    toggles[4]->setChecked(false);
    EXPECT_TRUE(sidebar.row(D::networks)->isHidden());
    toggles[1]->setChecked(true);
    EXPECT_FALSE(sidebar.row(D::stacks)->isHidden());
    EXPECT_EQ(std::get<std::string>(*model.defaults.object("sidebarHiddenItems")), "networks");
}

TEST(DashboardSidebarTest, ALateLeaveOfThePreviousRowKeepsTheNewHover) {
    ModelHarness model;
    DashboardSidebar sidebar(*model, model.defaults);
    emit sidebar.row(D::images)->entered();
    emit sidebar.row(D::volumes)->entered();
    emit sidebar.row(D::images)->left();
    EXPECT_TRUE(sidebar.row(D::volumes)->isHovered());
    EXPECT_FALSE(sidebar.row(D::images)->isHovered());
    emit sidebar.row(D::volumes)->left();
    EXPECT_FALSE(sidebar.row(D::volumes)->isHovered());
}

} // namespace
} // namespace tidewell

namespace tidewell {
namespace {

// A row is a control to assistive technology and to the keyboard: a button with its title that
// can be selected, says when it is, takes the focus with Tab and chooses with Space or Return.
TEST(DashboardSidebarTest, RowsAreFocusableButtonsThatReportTheirSelection) {
    ModelHarness model;
    DashboardSidebar sidebar(*model, model.defaults);
    sidebar.setSelection(D::containers);
    std::vector<D> chosen;
    QObject::connect(&sidebar, &DashboardSidebar::selectionChanged,
                     [&](D destination) { chosen.push_back(destination); });
    for (const D destination : {D::containers, D::images, D::overview}) {
        SidebarRow* row = sidebar.row(destination);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_EQ(accessible->text(QAccessible::Name), dashboard::sidebarTitle(destination));
        EXPECT_TRUE(accessible->state().selectable);
        EXPECT_EQ(accessible->state().selected, destination == D::containers);
        EXPECT_TRUE(accessible->state().focusable);
        EXPECT_TRUE(row->focusPolicy() & Qt::TabFocus);
    }
    for (const auto& [key, destination] :
         {std::pair{Qt::Key_Space, D::images}, std::pair{Qt::Key_Return, D::volumes}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(sidebar.row(destination), &press);
        QApplication::sendEvent(sidebar.row(destination), &release);
    }
    EXPECT_EQ(chosen, (std::vector<D>{D::images, D::volumes}));
}

// The ring marks where the keyboard is: a row that Tab reached wears it, but the row a window
// focuses by itself when it opens does not, so the mouse's selection is the only row marked.
TEST(DashboardSidebarTest, OnlyTheKeyboardsFocusDrawsTheRing) {
    ModelHarness model;
    DashboardSidebar sidebar(*model, model.defaults);
    sidebar.setSelection(D::images);
    sidebar.resize(210, 400);
    sidebar.show();
    QApplication::setActiveWindow(&sidebar);
    test::drainEvents();
    SidebarRow* row = sidebar.row(D::containers);
    row->clearFocus();
    ASSERT_FALSE(row->hasFocus());
    const QImage plain = row->grab().toImage();
    row->setFocus(Qt::ActiveWindowFocusReason);
    test::drainEvents();
    ASSERT_TRUE(row->hasFocus());
    EXPECT_EQ(row->grab().toImage(), plain);
    row->clearFocus();
    row->setFocus(Qt::TabFocusReason);
    test::drainEvents();
    ASSERT_TRUE(row->hasFocus());
    EXPECT_NE(row->grab().toImage(), plain);
    // The window steps back and comes forward again: the keyboard's ring comes back with it.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(row, &out);
    QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(row, &in);
    EXPECT_NE(row->grab().toImage(), plain);
}

// Counts change under the user's eyes: each digit takes the same width, so "11" and "88" are
// as wide and a badge does not jitter as it counts.
TEST(DashboardSidebarTest, BadgeDigitsAreOfOneWidth) {
    ModelHarness model;
    DashboardSidebar sidebar(*model, model.defaults);
    QLabel* badge = sidebar.row(D::images)->findChild<QLabel*>("badge");
    ASSERT_NE(badge, nullptr);
    badge->setText("11/11");
    const int ones = badge->sizeHint().width();
    badge->setText("88/88");
    EXPECT_EQ(badge->sizeHint().width(), ones);
    badge->setText("1");
    const int one = badge->sizeHint().width();
    badge->setText("0");
    EXPECT_EQ(badge->sizeHint().width(), one);
}

} // namespace
} // namespace tidewell
