#include "app/stacks/EditGate.h"
#include "app/stacks/NewStackSheet.h"
#include "app/stacks/ServiceEditors.h"
#include "app/stacks/StackDetailView.h"
#include "app/stacks/StacksView.h"
#include "tests/app/stacks/StackScreenSupport.h"
#include "tests/app/support/QtPrinting.h"
#include "tests/app/support/Screenshot.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace tidewell::test {
namespace {

const std::string config = R"({"name":"storefront","services":{
  "api":{"image":"localhost/storefront-api:2.4.1","restart":"unless-stopped",
         "ports":["8080:80","127.0.0.1:5432:5432/udp","9000"],
         "volumes":["./data:/var/lib/app","dbdata:/var/lib/postgresql/data:ro"]},
  "worker":{"image":"localhost/busybox:latest"}}})";

const std::string composeFile = R"(services:
  api:
    image: localhost/storefront-api:2.4.1
    restart: unless-stopped
    ports:
      - "8080:80"
      - "127.0.0.1:5432:5432/udp"
      - "9000"
    volumes:
      - ./data:/var/lib/app
      - dbdata:/var/lib/postgresql/data:ro
  worker:
    image: localhost/busybox:latest
volumes:
  dbdata: {}
)";

struct StacksScreenshotTest : ::testing::TestWithParam<Palette> {
    StackScreenHarness harness;
    FakeFileChooser chooser;
    ComposeStack shop = harness.stack("storefront", composeFile);
    ComposeStack blog = harness.stack("blog");
    ComposeStack metrics = ComposeStack(
        Uuid::random(), "metrics-with-a-rather-long-name",
        "/home/someone/projects/observability/deployments/production/metrics/docker-compose.yml");

    void populate() {
        // What Compose reports when the screen refreshes its stacks on appearing.
        harness.compose->answer(
            "status storefront",
            R"([{"Service":"api","State":"running"},{"Service":"worker","State":"exited"}])");
        harness.compose->answer("status blog", R"([{"Service":"web","State":"running"}])");
        harness.compose->answer("config storefront", config);
        harness->setStacks({shop, blog, metrics});
        harness->setStackStatuses(
            {{shop.id, {status("api", "running"), status("worker", "exited")}},
             {blog.id, {status("web", "running")}}});
        harness->setStackModels({{shop.id, ComposeProjectModel::parse(config, "storefront")}});
        harness->setStackMessage(
            "Added 8080:80 to api. Press Up to apply it to the running stack.");
    }
    // Lets the refresh that showing a screen starts finish, then says what the last edit did.
    void settle() {
        ASSERT_TRUE(runUntil([&] {
            return harness.compose->count("status blog") >= 1 &&
                   harness->stackStatuses().size() >= 2;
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
    view.resize(1100, 560);
    view.show();
    settle();
    write(&view, "stacks-list", QSize(1100, 560));
    view.selectStack(shop.id);
    write(&view, "stacks-inspector", QSize(1100, 560));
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
    StackDetailView detail(shop, *harness, chooser);
    detail.setComposeFileExpanded(true);
    detail.readComposeText();
    write(&detail, "stack-detail", QSize(900, 1240));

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
