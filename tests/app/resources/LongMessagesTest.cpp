#include "app/resources/ContainersView.h"
#include "app/resources/ImagesView.h"
#include "app/resources/NetworksView.h"
#include "app/resources/ResourceSplitPane.h"
#include "app/resources/SelectableResourceRow.h"
#include "app/resources/VolumesView.h"
#include "app/shell/MessageArea.h"
#include "tests/app/resources/ContainerFixtures.h"
#include "tests/app/support/FakeWorkspace.h"
#include "tests/app/support/MessageReach.h"
#include "tests/app/support/ModelHarness.h"
#include "tests/app/support/Screenshot.h"

#include <QSize>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace tidewell {
namespace {

using test::ModelHarness;
using test::Palette;

struct MessageScreen {
    const char* name;
    // How many message and output cards it shows.
    std::size_t cards;
    // Fills the model with a few records and, when `longText`, an engine's long answer in every
    // message the screen shows (else a one-line message and a two-line output).
    std::function<void(RuntimeViewModel&, bool longText)> fill;
    std::function<std::unique_ptr<QWidget>(RuntimeViewModel&, test::FakeWorkspace&)> make;
};

std::optional<std::string> engineMessage(bool longText, const std::string& first) {
    return longText ? test::longEngineMessage(first) : first;
}

std::vector<DockerImageSummary> messageScreenImages() {
    std::vector<DockerImageSummary> images;
    const char* names[] = {"nginx:latest", "postgres:16.3", "alpine:3.20", "redis:7",
                           "ghcr.io/acme/api-gateway:2024.05.14-3f9c2ab"};
    for (int i = 0; i < 5; ++i) {
        images.push_back({"sha256:" + std::string(63, 'd') + char('0' + i),
                          std::vector<std::string>{names[i]}, 5'000'000 + i * 73'000'000,
                          1715774400 - i * 86400 * 9, "arm64", "linux"});
    }
    return images;
}

std::vector<DockerVolumeSummary> messageScreenVolumes() {
    std::vector<DockerVolumeSummary> volumes;
    for (const char* name : {"pgdata", "cache", "media", "grafana-storage", "minio-data"}) {
        volumes.push_back(
            {name, "local", "/var/lib/containers/storage/volumes/x/_data", "2024-05-14T09:12:44Z"});
    }
    return volumes;
}

std::vector<DockerNetworkSummary> messageScreenNetworks() {
    std::vector<DockerNetworkSummary> networks;
    for (const char* name : {"podman", "backend", "frontend", "stack_default", "monitoring"}) {
        DockerNetworkSummary record;
        record.id = std::string(name) + "-id";
        record.name = name;
        record.driver = "bridge";
        networks.push_back(record);
    }
    return networks;
}

const MessageScreen messageScreens[] = {
    {"images", 3,
     [](RuntimeViewModel& model, bool longText) {
         model.setImages(messageScreenImages());
         model.setResourceMessage(engineMessage(longText, "Action failed: pull of nginx:latest"));
         model.setContainerMessage(engineMessage(longText, "alpine:3.20 exited with status 0."));
         model.setContainerOutput(longText ? test::longEngineMessage("Hello from the container")
                                           : "Hello from the container\nlinux/arm64");
     },
     [](RuntimeViewModel& model, test::FakeWorkspace&) -> std::unique_ptr<QWidget> {
         return std::make_unique<ImagesView>(model);
     }},
    {"volumes", 1,
     [](RuntimeViewModel& model, bool longText) {
         model.setVolumes(messageScreenVolumes());
         model.setResourceMessage(
             engineMessage(longText, "Action failed: prune of unused volumes"));
     },
     [](RuntimeViewModel& model, test::FakeWorkspace&) -> std::unique_ptr<QWidget> {
         return std::make_unique<VolumesView>(model);
     }},
    {"networks", 1,
     [](RuntimeViewModel& model, bool longText) {
         model.setNetworks(messageScreenNetworks());
         model.setResourceMessage(
             engineMessage(longText, "Action failed: prune of unused networks"));
     },
     [](RuntimeViewModel& model, test::FakeWorkspace&) -> std::unique_ptr<QWidget> {
         return std::make_unique<NetworksView>(model);
     }},
    {"containers", 1,
     [](RuntimeViewModel& model, bool longText) {
         model.setContainers(test::realisticContainers());
         model.setContainerMessage(
             engineMessage(longText, "Container failed: customer-portal-frontend-web-1"));
     },
     [](RuntimeViewModel& model, test::FakeWorkspace& workspace) -> std::unique_ptr<QWidget> {
         return std::make_unique<ContainersView>(model, workspace);
     }},
};

void PrintTo(const MessageScreen& screen, std::ostream* out) {
    *out << screen.name;
}

class LongMessagesTest : public ::testing::TestWithParam<MessageScreen> {};

// An engine's long answer in every card of the screen, in the window's least size: each card's
// text can be read to its last line, and the list keeps room for several rows. The same when
// the screen opens on the messages and when they arrive while it is shown.
TEST_P(LongMessagesTest, EveryLineStaysReachableAndTheListKeepsItsRoom) {
    const MessageScreen& screen = GetParam();
    for (const auto& [longText, whileShown] :
         {std::pair{true, false}, std::pair{true, true}, std::pair{false, false}}) {
        ModelHarness model;
        test::FakeWorkspace workspace;
        if (!whileShown) {
            screen.fill(*model, longText);
        }
        QWidget* view = screen.make(*model, workspace).release();
        test::ScreenSlot slot(view);
        if (whileShown) {
            slot.resize(test::leastScreenSize);
            slot.show();
            test::drainEvents();
            screen.fill(*model, longText);
        }
        for (const Palette palette : {Palette::dark, Palette::light}) {
            const QString picture =
                QString::fromUtf8(screen.name) + (longText ? "-long-messages" : "-short-messages");
            EXPECT_FALSE(test::isBlank(
                test::writeScreenshot(&slot, picture, palette, test::leastScreenSize)));
            ASSERT_EQ(view->height(), test::leastScreenSize.height());
            test::drainEvents();
            EXPECT_EQ(test::shownMessages(view).size(), screen.cards) << screen.name;
            for (const std::string& fault : test::unreachableMessages(view)) {
                ADD_FAILURE() << screen.name << (longText ? " long" : " short")
                              << (whileShown ? " while shown: " : ": ") << fault;
            }
            auto* pane = view->findChild<ResourceSplitPane*>();
            ASSERT_NE(pane, nullptr);
            EXPECT_GE(pane->height(), 5 * SelectableResourceRow::rowHeight)
                << screen.name << (longText ? " long" : " short");
        }
    }
}

// A one-shot run printed a line of 16 KiB without a space, and a message holds such a word: each
// wraps inside the word, so the message column stays as wide as the screen and a message that
// comes later can still be read.
TEST(LongWordsTest, AWordWiderThanTheScreenWrapsInsideTheMessageColumn) {
    ModelHarness model;
    model->setImages(messageScreenImages());
    auto* view = new ImagesView(*model);
    test::ScreenSlot slot(view);
    slot.resize(test::leastScreenSize);
    slot.show();
    test::drainEvents();
    std::string word;
    while (word.size() < 16 * 1024) {
        word += "aGVsbG8gZnJvbSB0aGUgY29udGFpbmVy";
    }
    model->setContainerOutput("token=" + word + "\n");
    model->setResourceMessage("Action failed: pull of " + word.substr(0, 3000));
    model->setContainerMessage("alpine:3.20 exited with status 0.");
    for (const Palette palette : {Palette::dark, Palette::light}) {
        EXPECT_FALSE(test::isBlank(
            test::writeScreenshot(&slot, "images-long-words", palette, test::leastScreenSize)));
        test::drainEvents();
        auto* column = view->findChild<MessageArea*>();
        ASSERT_NE(column, nullptr);
        EXPECT_LE(column->widget()->width(), view->width());
        EXPECT_EQ(test::shownMessages(view).size(), 3u);
        EXPECT_EQ(test::unreachableMessages(view), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(ResourceScreens, LongMessagesTest, ::testing::ValuesIn(messageScreens),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tidewell
