#include "app/shell/DashboardSidebar.h"
#include "app/shell/OverviewView.h"
#include "tests/app/resources/ContainerFixtures.h"
#include "tests/app/support/ModelHarness.h"
#include "tests/app/support/Screenshot.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

DockerImageSummary image(const std::string& id) {
    DockerImageSummary result;
    result.id = id;
    return result;
}

DockerVolumeSummary volume(const std::string& name) {
    DockerVolumeSummary result;
    result.name = name;
    return result;
}

using test::ModelHarness;
using test::Palette;

class OverviewScreenshots : public ::testing::TestWithParam<Palette> {
protected:
    void shoot(QWidget* widget, const QString& name, QSize size = QSize(1100, 1000)) {
        const QImage image = test::writeScreenshot(widget, name, GetParam(), size);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_FALSE(test::isBlank(image)) << name.toStdString();
    }

    ModelHarness model;
};

TEST_P(OverviewScreenshots, ARunningEngineWithEverythingShown) {
    RuntimeHealthSnapshot snapshot;
    snapshot.pingOK = true;
    snapshot.version.apiVersion = "1.41";
    snapshot.version.version = "4.3.1";
    snapshot.info.architecture = "aarch64";
    model->setSnapshot(snapshot);
    model->setContainers(test::realisticContainers());
    model->setImages({image("sha256:1"), image("sha256:2"), image("sha256:3")});
    model->setVolumes({volume("pgdata")});
    DockerDiskUsage usage;
    usage.layersSize = 1'873'000'000;
    model->setDiskUsage(usage);
    model->setSelectedContainerID(test::realisticContainers()[1].id);
    model->setContainerMessage("Restarting customer-portal-frontend-api-1\u2026");
    model->setResourceMessage("localhost/busybox:latest: Pull complete");
    model->setContainerOutput("hello from busybox\nexit 0\n");
    OverviewView view(*model);
    shoot(&view, "overview", QSize(1100, 1250));
}

TEST_P(OverviewScreenshots, ThirtyContainersWithLongReferences) {
    model->setContainers(test::thirtyContainersInFourStacks());
    model->setSelectedContainerID(test::thirtyContainersInFourStacks()[5].id);
    model->setContainerOutput(test::unbrokenCommand + "\n" + test::longImageReference + "\n");
    OverviewView view(*model);
    shoot(&view, "overview-30-containers", QSize(1100, 1250));
}

TEST_P(OverviewScreenshots, AnOfflineEngineWithNothingYet) {
    model->setRuntimeState(RuntimeState::offline(
        "Runtime could not start: the Docker socket did not answer within 60 seconds."));
    OverviewView view(*model);
    shoot(&view, "overview-offline-empty", QSize(1100, 800));
}

// Just after the runtime came up, before the first listings have arrived: no count and no
// "No containers yet", in the overview and in the sidebar beside it.
TEST_P(OverviewScreenshots, LoadingAfterTheRuntimeCameUp) {
    ModelHarness coming(RuntimeState::offline("Docker socket is not responding."));
    OverviewView view(*coming);
    DashboardSidebar sidebar(*coming, coming.defaults);
    coming->deriveRuntimeState(true);
    shoot(&view, "overview-loading", QSize(1100, 800));
    shoot(&sidebar, "sidebar-loading", QSize(220, 260));
    // The list reads the coming-up started are answered, so nothing is left waiting.
    for (int i = 0; i < 4; ++i) {
        const std::string line = coming.transport->waitForHeld();
        coming.transport->release(
            line.starts_with("GET /volumes")
                ? test::SteppedTransport::Reply::json(200, R"({"Volumes":[]})")
                : test::SteppedTransport::Reply::json(200, "[]"));
    }
    ASSERT_TRUE(test::runUntil([&] { return coming->unreadLists().empty(); }));
    shoot(&sidebar, "sidebar-read", QSize(220, 260));
}

INSTANTIATE_TEST_SUITE_P(Palettes, OverviewScreenshots,
                         ::testing::Values(Palette::dark, Palette::light),
                         [](const auto& info) { return test::paletteName(info.param); });

} // namespace
} // namespace tidewell
