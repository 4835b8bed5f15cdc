#include "app/shell/DashboardSidebar.h"

#include "app/platform/JsonUserDefaults.h"
#include "tests/app/support/ModelHarness.h"

#include <QAction>
#include <QEnterEvent>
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
