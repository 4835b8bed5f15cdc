#include "app/resources/ContainersView.h"
#include "tests/app/resources/ContainerFixtures.h"
#include "tests/app/support/FakeWorkspace.h"
#include "tests/app/support/ModelHarness.h"
#include "tests/app/support/Screenshot.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::ModelHarness;
using test::Palette;
using Reply = test::SteppedTransport::Reply;
using Tab = ContainerInspector::Tab;

const std::string logText =
    "2024-11-20T09:14:02Z INFO  starting customer-portal frontend (build 2024.11.3-rc2)\n"
    "2024-11-20T09:14:02Z INFO  listening on 0.0.0.0:80 and 0.0.0.0:443\n"
    "2024-11-20T09:14:03Z WARN  TLS certificate for portal.example.internal expires in 12 days; "
    "renew it before it lapses or browsers will refuse the connection\n"
    "2024-11-20T09:15:41Z INFO  GET /api/orders?page=2 200 18ms\n"
    "2024-11-20T09:15:42Z INFO  GET /static/app.4f9c2a.js 200 2ms\n"
    "2024-11-20T09:16:10Z ERROR upstream api:8000 answered 502 after 30001ms\n";

Reply screenshotLogReply(const std::string& text) {
    std::string body = {1, 0, 0, 0};
    const auto size = static_cast<std::uint32_t>(text.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        body += static_cast<char>((size >> shift) & 0xff);
    }
    body += text;
    return Reply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                     body,
                 nullptr};
}

class ContainersScreenshots : public ::testing::TestWithParam<Palette> {
protected:
    void shoot(QWidget* widget, const QString& name) {
        const QImage image = test::writeScreenshot(widget, name, GetParam());
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_FALSE(test::isBlank(image)) << name.toStdString();
    }

    ModelHarness model;
    test::FakeWorkspace workspace;
};

TEST_P(ContainersScreenshots, EachTabWithRealisticData) {
    const auto containers = test::realisticContainers();
    model->setContainers(containers);
    model->setSelectedContainerID(containers[0].id);
    model->setContainerMessage("customer-portal-frontend-web-1 is ready.");
    model.transport->answer("GET /containers/" + containers[0].id +
                                "/logs?stdout=1&stderr=1&tail=500",
                            screenshotLogReply(logText));
    ContainersView view(*model, workspace);
    view.inspector()->setTab(Tab::stats);
    shoot(&view, "containers-inspector-stats");
    view.inspector()->setTab(Tab::logs);
    ASSERT_TRUE(test::runUntil([&] {
        auto* text = view.findChild<QPlainTextEdit*>("logText");
        return text != nullptr && !text->toPlainText().isEmpty();
    }));
    shoot(&view, "containers-inspector-logs");
    view.inspector()->setTab(Tab::ports);
    shoot(&view, "containers-inspector-ports");

    // A stopped container in a collapsed group beside, and the busy marker on the selection.
    view.toggleGroup("analytics-pipeline");
    model->setSelectedContainerID(containers[2].id);
    model->setBusyContainerIDs({containers[2].id});
    view.inspector()->setTab(Tab::stats);
    shoot(&view, "containers-collapsed-busy");
}

// Thirty containers in four stacks, the selected one with a 200-character command without a
// space and a long reference: the card wraps them inside the inspector.
TEST_P(ContainersScreenshots, ThirtyContainersInFourStacks) {
    const auto containers = test::thirtyContainersInFourStacks();
    model->setContainers(containers);
    model->setSelectedContainerID(containers[5].id);
    ContainersView view(*model, workspace);
    shoot(&view, "containers-30-in-4-stacks");
}

TEST_P(ContainersScreenshots, EmptyStates) {
    ContainersView view(*model, workspace);
    shoot(&view, "containers-empty");
    model->setContainers(test::realisticContainers());
    view.setSearchText("  nginx ");
    shoot(&view, "containers-no-match");
    model->setContainersErrorMessage(
        "Containers could not be listed: Timed out connecting to Docker socket: "
        "/Users/someone/.socktainer/container.sock");
    shoot(&view, "containers-error");

    ModelHarness down(RuntimeState::offline(
        "Runtime could not start: the Docker socket did not answer within 60 seconds."));
    ContainersView downView(*down, workspace);
    shoot(&downView, "containers-runtime-down");
}

// Just after the runtime came up, before the first listing has arrived.
TEST_P(ContainersScreenshots, LoadingAfterTheRuntimeCameUp) {
    ModelHarness coming(RuntimeState::offline("Docker socket is not responding."));
    ContainersView view(*coming, workspace);
    coming->deriveRuntimeState(true);
    shoot(&view, "containers-loading");
    // The list reads the coming-up started are answered, so nothing is left waiting.
    for (int i = 0; i < 4; ++i) {
        const std::string line = coming.transport->waitForHeld();
        coming.transport->release(line.starts_with("GET /volumes")
                                      ? Reply::json(200, R"({"Volumes":[]})")
                                      : Reply::json(200, "[]"));
    }
    ASSERT_TRUE(test::runUntil([&] { return coming->unreadLists().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Palettes, ContainersScreenshots,
                         ::testing::Values(Palette::dark, Palette::light),
                         [](const auto& info) { return test::paletteName(info.param); });

} // namespace
} // namespace tidewell
