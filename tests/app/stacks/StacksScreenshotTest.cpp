#include "app/stacks/EditGate.h"
#include "app/stacks/NewStackSheet.h"
#include "app/stacks/ServiceEditors.h"
#include "app/stacks/StackDetailView.h"
#include "app/stacks/StacksView.h"
#include "tests/app/stacks/StackScreenSupport.h"
#include "tests/app/support/QtPrinting.h"
#include "tests/app/support/Screenshot.h"

#include <QLineEdit>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace tidewell::test {
namespace {

// What a user's machine holds: four stacks with 30 containers between them, one with three
// services publishing six ports, image references as long as registries make them.
const std::string apiImage =
    "registry.gitlab.example.com/platform-team/storefront/storefront-api-server:2024.11.3-build."
    "4821-gabcdef1";
const std::string webImage = "ghcr.io/example-org/storefront-web-frontend@sha256:"
                             "3f1c9a7e5b2d4c6a8e0f1b3d5c7a9e2f4b6d8c0a1e3f5b7d9c2a4e6f8b0d1c3e";

const std::string config = R"({"name":"storefront","services":{
  "api":{"image":")" + apiImage +
                           R"(","restart":"unless-stopped",
         "ports":["8080:80","127.0.0.1:5432:5432/udp","9000"],
         "volumes":["./data:/var/lib/app","dbdata:/var/lib/postgresql/data:ro",
                    "./config/production/settings.d/storefront-api.overrides.yaml:/etc/storefront/conf.d/90-overrides.yaml:ro"]},
  "web":{"image":")" + webImage +
                           R"(","restart":"always","ports":["443:8443","80:8080"]},
  "worker":{"image":"localhost/busybox:latest","ports":["127.0.0.1:6379:6379"]}}})";

const std::string composeFile = R"(services:
  api:
    image: )" + apiImage + R"(
    restart: unless-stopped
    ports:
      - "8080:80"
      - "127.0.0.1:5432:5432/udp"
      - "9000"
    volumes:
      - ./data:/var/lib/app
      - dbdata:/var/lib/postgresql/data:ro
      - ./config/production/settings.d/storefront-api.overrides.yaml:/etc/storefront/conf.d/90-overrides.yaml:ro
  web:
    image: )" + webImage + R"(
    restart: always
    ports:
      - "443:8443"
      - "80:8080"
  worker:
    image: localhost/busybox:latest
    ports:
      - "127.0.0.1:6379:6379"
volumes:
  dbdata: {}
)";

// `count` containers of each service, the first `stopped` of all of them exited.
std::vector<ComposeServiceStatus> containers(const std::vector<std::string>& services, int count,
                                             int stopped = 0) {
    std::vector<ComposeServiceStatus> statuses;
    for (const auto& service : services) {
        for (int i = 0; i < count; ++i) {
            const bool exited = static_cast<int>(statuses.size()) < stopped;
            statuses.push_back(status(service, exited ? "exited" : "running"));
        }
    }
    return statuses;
}

std::string statusJSON(const std::vector<ComposeServiceStatus>& statuses) {
    std::string json = "[";
    for (const auto& each : statuses) {
        json += (json.size() > 1 ? "," : "") + std::string(R"({"Service":")") + each.name +
                R"(","State":")" + each.state + R"("})";
    }
    return json + "]";
}

struct StacksScreenshotTest : ::testing::TestWithParam<Palette> {
    StackScreenHarness harness;
    FakeFileChooser chooser;
    ComposeStack shop = harness.stack("storefront", composeFile);
    ComposeStack blog = harness.stack("blog");
    ComposeStack metrics = ComposeStack(
        Uuid::random(), "metrics-with-a-rather-long-name-for-the-production-cluster",
        "/home/someone/projects/observability/deployments/production/metrics/docker-compose.yml");
    DiscoveredComposeProject pipeline = [] {
        DiscoveredComposeProject project;
        project.name = "data-pipeline";
        project.workingDirectory = "/srv/data-pipeline";
        project.configFiles = {"/srv/data-pipeline/compose.yaml"};
        return project;
    }();
    // 12 + 10 + 4 + 4 = 30 containers.
    std::vector<ComposeServiceStatus> shopStatus = containers({"api", "web", "worker"}, 4, 2);
    std::vector<ComposeServiceStatus> metricsStatus =
        containers({"prometheus", "grafana", "alertmanager", "node-exporter", "loki"}, 2);
    std::vector<ComposeServiceStatus> blogStatus = containers({"web", "db"}, 2, 4);
    std::vector<ComposeServiceStatus> pipelineStatus =
        containers({"ingest", "transform", "load", "scheduler"}, 1);

    void populate() {
        // What Compose reports when the screen refreshes its stacks on appearing.
        harness.compose->answer("status storefront", statusJSON(shopStatus));
        harness.compose->answer("status blog", statusJSON(blogStatus));
        harness.compose->answer("status " + metrics.name, statusJSON(metricsStatus));
        harness.compose->answer("status data-pipeline", statusJSON(pipelineStatus));
        harness.compose->answer("config storefront", config);
        harness->setStacks({shop, blog, metrics});
        harness->setDiscoveredProjects({pipeline});
        harness->setStackModels({{shop.id, ComposeProjectModel::parse(config, "storefront")}});
        harness->setStackMessage(
            "Added 8080:80 to api. Press Up to apply it to the running stack.");
    }
    // Lets the refresh that showing a screen starts finish, then says what the last edit did.
    void settle() {
        ASSERT_TRUE(runUntil([&] {
            return harness.compose->count("status data-pipeline") >= 1 &&
                   harness->stackStatuses().size() >= 4;
        }));
        drainEvents();
        harness->setStackMessage(
            "Added 8080:80 to api. Press Up to apply it to the running stack.");
    }
    void write(QWidget* widget, const QString& name, QSize size) {
        const QImage image = writeScreenshot(widget, name, GetParam(), size);
        EXPECT_FALSE(isBlank(image)) << name.toStdString();
    }
};

TEST_P(StacksScreenshotTest, ListAndInspector) {
    populate();
    StacksView view(*harness, chooser);
    view.resize(1100, 640);
    view.show();
    settle();
    write(&view, "stacks-list", QSize(1100, 640));
    view.selectStack(shop.id);
    write(&view, "stacks-inspector", QSize(1100, 640));
    view.selectStack(metrics.id);
    write(&view, "stacks-inspector-long", QSize(1100, 640));
    StacksView empty(*harness, chooser);
    empty.setSearchText("nothing");
    write(&empty, "stacks-empty", QSize(900, 420));
}

TEST_P(StacksScreenshotTest, NewStackSheet) {
    QString name = "storefront";
    std::optional<std::filesystem::path> folder =
        "/home/someone/projects/shop/deployments/staging/storefront";
    NewStackSheet sheet(&name, &folder, chooser, [] {});
    write(&sheet, "new-stack-sheet", QSize(460, sheet.sizeHint().height()));
}

TEST_P(StacksScreenshotTest, DetailPageAndEditors) {
    populate();
    // The page as the window shows it: under the "‹ Stacks" bar, at the window's size.
    StacksView view(*harness, chooser);
    view.resize(1100, 720);
    view.show();
    settle();
    view.selectStack(shop.id);
    view.openSelectedStack();
    ASSERT_NE(view.detail(), nullptr);
    ASSERT_TRUE(runUntil([&] { return view.detail()->composeText().has_value(); }));
    harness->setStackMessage("Added 8080:80 to api. Press Up to apply it to the running stack.");
    write(&view, "stack-detail", QSize(1100, 720));
    // Scrolled down to the last service: the outcome of an edit stays in view.
    view.detail()->setComposeFileExpanded(true);
    drainEvents();
    view.detail()->ensureWidgetVisible(view.detail()->serviceCard("worker"));
    write(&view, "stack-detail-scrolled", QSize(1100, 720));

    StackDetailView detail(shop, *harness, chooser);
    detail.setComposeFileExpanded(true);
    detail.readComposeText();
    ASSERT_TRUE(runUntil([&] { return !detail.isReadingComposeFile(); }));
    write(&detail, "stack-detail-whole", QSize(900, 1700));

    EditGate gate;
    PortsEditor ports(shop, "api", *harness, gate);
    ports.containerField()->setText("443");
    write(&ports, "stack-ports-editor", QSize(560, ports.sizeHint().height() + 8));
    VolumesEditor volumes(shop, "api", *harness, gate, chooser);
    volumes.sourceField()->setText("./static");
    write(&volumes, "stack-volumes-editor", QSize(560, volumes.sizeHint().height() + 8));
}

INSTANTIATE_TEST_SUITE_P(Palettes, StacksScreenshotTest,
                         ::testing::Values(Palette::dark, Palette::light),
                         [](const auto& info) { return std::string(paletteName(info.param)); });

} // namespace
} // namespace tidewell::test
