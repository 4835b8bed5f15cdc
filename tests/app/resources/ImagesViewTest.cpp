#include "app/resources/ImagesView.h"

#include "app/resources/ResourceBody.h"
#include "app/resources/ResourceStatus.h"
#include "app/shell/BusyIndicator.h"
#include "app/shell/EmptyResourceView.h"
#include "app/shell/MessageCard.h"
#include "app/shell/OutputCard.h"
#include "app/shell/ResourceCreateBar.h"
#include "app/shell/WrappingTextView.h"
#include "tests/app/resources/ResourceScreenProbe.h"
#include "tests/app/support/ModelHarness.h"
#include "tests/app/support/QtPrinting.h"
#include "tests/app/support/Screenshot.h"
#include "tests/app/support/WidgetEvents.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::ModelHarness;
using Reply = test::SteppedTransport::Reply;
using namespace std::chrono;

const QString dash = QString::fromUtf8("\u2014");
const std::string nginxID = "sha256:" + std::string(64, 'a');
const std::string untaggedID = "sha256:" + std::string(64, 'b');
const std::string redisID = "sha256:" + std::string(64, 'c');
// Wednesday 2024-05-15 12:00:00 UTC.
constexpr std::int64_t now = 1715774400;

DockerImageSummary nginx() {
    return {nginxID,     std::vector<std::string>{"nginx:latest", "nginx:1.27"},
            187'400'000, now - 3 * 7 * 86400,
            "arm64",     "linux"};
}
DockerImageSummary untagged() {
    return {untaggedID, std::vector<std::string>{}, std::nullopt, 0, std::nullopt, std::nullopt};
}
DockerImageSummary redis() {
    return {redisID, std::vector<std::string>{"redis:7"}, 40'000'000, now - 86400, "amd64",
            "linux"};
}

DockerContainerSummary container(const std::string& name, const std::string& imageID) {
    DockerContainerSummary record;
    record.id = name + "-id";
    record.names = std::vector<std::string>{"/" + name};
    record.imageID = imageID;
    return record;
}

class ImagesViewTest : public ::testing::Test {
protected:
    explicit ImagesViewTest(RuntimeState state = RuntimeState::running()) : model(state) {
        model->setImages({nginx(), untagged(), redis()});
        view = std::make_unique<ImagesView>(*model);
        view->setRelativeAge(
            RelativeAge([] { return system_clock::time_point(seconds(now)); }, "en_US"));
        view->resize(1100, 720);
        view->show();
        test::drainEvents();
    }

    SelectableResourceRow* row(const std::string& id) {
        return test::rowOf(view->list(), QString::fromStdString(id));
    }

    ModelHarness model;
    std::unique_ptr<ImagesView> view;
};

TEST_F(ImagesViewTest, ListsInTheModelsOrderAndSearchesTagsIdAndArchitecture) {
    const QStringList all = {"nginx:latest", "bbbbbbbbbbbb", "redis:7"};
    const std::pair<QString, QStringList> cases[] = {
        {"", all},
        {" \n ", all},
        {"NGINX:1.27", {"nginx:latest"}}, // a later tag finds the image, the first one names it
        {"sha256:bbbb", {"bbbbbbbbbbbb"}},
        {"amd64", {"redis:7"}},
        {"  redis ", {"redis:7"}},
    };
    for (const auto& [query, titles] : cases) {
        view->setSearchText(query);
        EXPECT_EQ(view->body()->shown(), ResourceBody::Shown::list) << query.toStdString();
        EXPECT_EQ(test::rowTitles(view->list()), titles) << query.toStdString();
    }
    // Sizes as the rows show them; an image without size shows a dash.
    view->setSearchText("");
    EXPECT_EQ(test::contentOf(row(nginxID))->detailLabel()->text(), "187.4 MB");
    EXPECT_EQ(test::contentOf(row(untaggedID))->detailLabel()->text(), dash);
}

TEST_F(ImagesViewTest, EmptyStatesAndTheErrorCardTakeTheListsPlace) {
    view->setSearchText("zzz ");
    ASSERT_EQ(view->body()->shown(), ResourceBody::Shown::empty);
    EXPECT_EQ(view->body()->emptyView()->titleLabel()->text(), "No matching images");
    EXPECT_EQ(view->body()->emptyView()->descriptionLabel()->text(),
              QString::fromUtf8("Nothing matches \u201czzz \u201d."));

    model->setImages({});
    EXPECT_EQ(view->body()->emptyView()->titleLabel()->text(), "No images");
    EXPECT_EQ(view->body()->emptyView()->descriptionLabel()->text(),
              "Pull an image above, or use the Docker CLI against the Tidewell socket.");

    model->setImages({nginx()});
    model->setImagesErrorMessage("Images could not be listed: <b>refused</b>");
    ASSERT_EQ(view->body()->shown(), ResourceBody::Shown::error);
    EXPECT_EQ(view->body()->errorCard()->titleLabel()->text(),
              "Images could not be listed: <b>refused</b>");
    EXPECT_EQ(view->body()->errorCard()->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(view->pullBar()->isVisible());

    model->setImagesErrorMessage(std::nullopt);
    view->setSearchText("");
    EXPECT_EQ(view->body()->shown(), ResourceBody::Shown::list);
}

TEST_F(ImagesViewTest, SelectionFollowsTheIdAcrossRefreshesAndSearches) {
    test::clickAt(view.get(), row(nginxID)->mapTo(view.get(), QPoint(60, 20)));
    EXPECT_EQ(view->selectedImageID(), nginxID);
    EXPECT_TRUE(row(nginxID)->isSelected());
    EXPECT_FALSE(row(redisID)->isSelected());
    EXPECT_EQ(test::inspectorTitle(view->inspector()), "nginx:latest");

    // Hidden by the search, still inspected.
    view->setSearchText("redis");
    EXPECT_EQ(test::inspectorTitle(view->inspector()), "nginx:latest");
    view->setSearchText("");

    // A refresh that changes one record updates that row; the others stay as they were.
    QWidget* nginxRow = row(nginxID);
    QWidget* redisRow = row(redisID);
    DockerImageSummary grown = nginx();
    grown.size = 200'000'000;
    model->setImages({grown, untagged(), redis()});
    EXPECT_EQ(row(nginxID), nginxRow);
    EXPECT_EQ(row(redisID), redisRow);
    EXPECT_EQ(test::contentOf(row(nginxID))->detailLabel()->text(), "200.0 MB");
    EXPECT_EQ(test::statValue(view->inspector(), "Size"), "200.0 MB");

    // Gone: no selection shown; back under the same id: selected again.
    model->setImages({untagged(), redis()});
    EXPECT_EQ(test::inspectorTitle(view->inspector()), "<no selection>");
    EXPECT_FALSE(row(untaggedID)->isSelected());
    model->setImages({redis(), nginx()});
    EXPECT_EQ(test::inspectorTitle(view->inspector()), "nginx:latest");
    EXPECT_TRUE(row(nginxID)->isSelected());
    EXPECT_EQ(test::rowTitles(view->list()), (QStringList{"redis:7", "nginx:latest"}));
}

TEST_F(ImagesViewTest, InspectorLoadsTheDetailsOnceAndShowsWhatUsesTheImage) {
    model->setContainers({container("web", nginxID.substr(7, 12)), container("cache", redisID),
                          container("proxy", nginxID)});
    view->select(nginxID);
    const std::string inspect = model.transport->waitForHeld();
    EXPECT_EQ(inspect.rfind("GET /images/nginx", 0), 0u) << inspect;
    EXPECT_EQ(test::statValue(view->inspector(), "Arch"), dash); // the listing's is not used
    EXPECT_EQ(test::statValue(view->inspector(), "ID"), "aaaaaaaaaaaa");
    EXPECT_EQ(view->inspector()->header()->subtitleLabel()->text(), "aaaaaaaaaaaa");
    EXPECT_EQ(test::statValue(view->inspector(), "Size"), "187.4 MB");
    EXPECT_EQ(test::statValue(view->inspector(), "Created"), "3 weeks ago");
    EXPECT_EQ(test::statValue(view->inspector(), "Used by"), "web, proxy");
    model.transport->release(Reply::json(200, R"({"Architecture":"arm64","Os":"linux"})"));
    ASSERT_TRUE(test::runUntil([&] { return model->imageDetails().count(nginxID) == 1; }));
    test::drainEvents();
    EXPECT_EQ(test::statValue(view->inspector(), "Arch"), "arm64");
    EXPECT_EQ(test::statValue(view->inspector(), "OS"), "linux");

    // An untagged image records "nothing to inspect" at once, without a request.
    const auto before = model.transport->requests().size();
    view->select(untaggedID);
    test::drainEvents();
    EXPECT_EQ(model.transport->requests().size(), before);
    EXPECT_EQ(test::inspectorTitle(view->inspector()), "bbbbbbbbbbbb");
    EXPECT_EQ(test::statValue(view->inspector(), "Arch"), dash);
    EXPECT_EQ(test::statValue(view->inspector(), "Size"), dash);
    EXPECT_EQ(test::statValue(view->inspector(), "Created"), dash);
    EXPECT_EQ(test::statValue(view->inspector(), "Used by"), dash);

    // Back to an image whose details are known: no second request.
    view->select(nginxID);
    test::drainEvents();
    EXPECT_EQ(model.transport->requests().size(), before);
    EXPECT_EQ(test::statValue(view->inspector(), "Arch"), "arm64");
}

struct EnablingCase {
    const char* name;
    RuntimeState state;
    std::optional<std::string> busyResource;
    bool runningContainer;
    bool imageActions;
    bool pullEnabled;
    bool pullBusy;
};

TEST_F(ImagesViewTest, EveryButtonFollowsTheRuntimeStateAndTheBusyMarkers) {
    const EnablingCase cases[] = {
        {"running", RuntimeState::running(), {}, false, true, true, false},
        {"degraded", RuntimeState::degraded({}), {}, false, true, true, false},
        {"detached", RuntimeState::detached("/gone"), {}, false, true, true, false},
        {"offline", RuntimeState::offline("down"), {}, false, false, false, false},
        {"starting", RuntimeState::starting(), {}, false, false, false, false},
        {"unknown", RuntimeState::unknown(), {}, false, false, false, false},
        {"foreign", RuntimeState::foreignBridge("/x.sock"), {}, false, false, false, false},
        {"volume busy", RuntimeState::running(), "data", false, false, false, true},
        {"run under way", RuntimeState::running(), {}, true, false, true, false},
    };
    view->select(nginxID);
    for (const EnablingCase& c : cases) {
        SCOPED_TRACE(c.name);
        model->setRuntimeState(c.state);
        model->setBusyResource(c.busyResource);
        model->setIsRunningContainer(c.runningContainer);
        view->pullBar()->setText("alpine");
        test::drainEvents();
        for (const std::string& id : {nginxID, untaggedID}) {
            const QString title = id == nginxID ? "nginx:latest" : "bbbbbbbbbbbb";
            EXPECT_EQ(test::rowButton(row(id), "Run " + title)->isEnabled(), c.imageActions);
            EXPECT_EQ(test::rowButton(row(id), "Delete " + title)->isEnabled(), c.imageActions);
        }
        EXPECT_EQ(view->inspector()->header()->isEnabled(), c.imageActions);
        EXPECT_EQ(view->pullBar()->actionButton()->isEnabled(), c.pullEnabled);
        EXPECT_EQ(view->pullBar()->busyIndicator()->isVisible(), c.pullBusy);
    }
}

TEST_F(ImagesViewTest, DeleteAsksFirstFromTheRowAndFromTheInspectorAndRemovesOnce) {
    // The row: cancel first, then confirm.
    test::rowButton(row(nginxID), "Delete nginx:latest")->click();
    DestructiveConfirmation* asked = test::presentedConfirmation(view.get());
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->titleLabel()->text(), "Delete image nginx:latest?");
    EXPECT_EQ(asked->confirmButton()->text(), "Delete Image");
    EXPECT_EQ(asked->messageLabel()->text(),
              "The image is deleted locally and must be pulled again to be used.");
    asked->cancelButton()->click();
    test::drainEvents();
    EXPECT_EQ(test::presentedConfirmation(view.get()), nullptr);
    EXPECT_TRUE(model.transport->requests().empty());

    test::rowButton(row(nginxID), "Delete nginx:latest")->click();
    test::presentedConfirmation(view.get())->confirmButton()->click();
    const std::string held = model.transport->waitForHeld();
    // By its first tag, never forced: that would take the containers of the image with it.
    EXPECT_EQ(held.rfind("DELETE /images/nginx", 0), 0u) << held;
    EXPECT_NE(held.find("latest?force=0"), std::string::npos) << held;
    EXPECT_EQ(model->busyResource(), nginxID);
    EXPECT_FALSE(test::rowButton(row(redisID), "Delete redis:7")->isEnabled());
    EXPECT_EQ(view->resourceStatus()->card()->titleLabel()->text(),
              QString::fromUtf8("Removing nginx:latest\u2026"));
    model.transport->answer("GET /images/json", Reply::json(200, "[]"));
    model.transport->answer("GET /system/df", Reply::json(200, "{}"));
    model.transport->release(Reply::json(200, "[]"));
    ASSERT_TRUE(test::runUntil([&] { return !model->busyResource(); }));
    EXPECT_EQ(test::requestCount(*model.transport, held), 1);

    // The inspector's dialog removes an untagged image by its full id.
    model->setImages({untagged()});
    view->select(untaggedID);
    view->inspector()->header()->findChildren<QAbstractButton*>().last()->click();
    asked = test::presentedConfirmation(view.get());
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->titleLabel()->text(), "Delete image bbbbbbbbbbbb?");
    asked->confirmButton()->click();
    const std::string untaggedRemoval = model.transport->waitForHeld();
    EXPECT_EQ(untaggedRemoval.rfind("DELETE /images/sha256", 0), 0u) << untaggedRemoval;
    EXPECT_NE(untaggedRemoval.find(untaggedID.substr(7) + "?force=0"), std::string::npos)
        << untaggedRemoval;
}

TEST_F(ImagesViewTest, RunPassesTheDisplayTitleAndTheOutputIsShown) {
    test::rowButton(row(untaggedID), "Run bbbbbbbbbbbb")->click();
    EXPECT_EQ(model.transport->waitForHeld(), "POST /containers/create");
    EXPECT_NE(
        model.transport->lastRequest("POST /containers/create").find(R"("Image":"bbbbbbbbbbbb")"),
        std::string::npos);
    EXPECT_TRUE(model->isRunningContainer());
    EXPECT_EQ(view->containerStatus()->card()->titleLabel()->text(),
              QString::fromUtf8("Running bbbbbbbbbbbb\u2026"));
    // A run holds the image actions back, not the pull bar.
    EXPECT_FALSE(test::rowButton(row(nginxID), "Run nginx:latest")->isEnabled());
    EXPECT_FALSE(view->pullBar()->busyIndicator()->isVisible());

    model->setContainerOutput("hello <b>there</b>\n");
    test::drainEvents();
    EXPECT_TRUE(view->outputCard()->isVisible());
    EXPECT_EQ(view->outputCard()->outputView()->text(), "hello <b>there</b>\n");
    EXPECT_EQ(view->outputCard()->titleLabel()->text(), "Last output");
}

TEST_F(ImagesViewTest, ThePullBarPullsTheTrimmedReferenceAndReturnAloneIsDroppedWhenRefused) {
    QLineEdit* field = view->pullBar()->createField();
    EXPECT_EQ(field->placeholderText(), "Image reference, for example alpine:3.20");
    field->setText(" alpine \t");
    test::pressReturn(field);
    EXPECT_EQ(model.transport->waitForHeld(), "POST /images/create?fromImage=alpine&tag=latest");
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(view->pullBar()->busyIndicator()->isVisible());
    EXPECT_EQ(view->resourceStatus()->card()->titleLabel()->text(),
              QString::fromUtf8("Pulling alpine\u2026"));
    model.transport->failEverything();
    ASSERT_TRUE(test::runUntil([&] { return !model->busyResource(); }));

    ModelHarness offline(RuntimeState::offline("down"));
    ImagesView refused(*offline);
    refused.pullBar()->createField()->setText("alpine");
    EXPECT_FALSE(refused.pullBar()->actionButton()->isEnabled());
    test::pressReturn(refused.pullBar()->createField());
    test::drainEvents();
    // Nothing is pulled, and the reference stays with a word on why.
    EXPECT_EQ(refused.pullBar()->createField()->text(), "alpine");
    EXPECT_TRUE(offline.transport->requests().empty());
    EXPECT_FALSE(offline->resourceMessage());
    QStringList notices;
    for (auto* label : refused.pullBar()->findChildren<QLabel*>()) {
        if (label->isVisibleTo(&refused) && !label->text().isEmpty()) {
            notices << label->text();
        }
    }
    EXPECT_EQ(notices, QStringList{QString::fromUtf8(
                           "Runtime unavailable — nothing was pulled. Try again once the "
                           "runtime is ready.")});
    // Typing again puts the notice away; a ready runtime takes the reference as usual.
    refused.pullBar()->createField()->setText("alpine:3.20");
    auto* notice = refused.pullBar()->findChild<QLabel*>("refusalNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisibleTo(&refused));
}

// With the runtime down the lists are empty because nothing answers, not because the user's
// images are gone: the empty state says what the runtime is doing.
TEST(ImagesViewRuntimeTest, TheEmptyStateTellsTheRuntimesStateWhileItIsNotRunning) {
    const std::tuple<RuntimeState, const char*, const char*> cases[] = {
        {RuntimeState::offline("Docker socket is not responding."), "Runtime unavailable",
         "Docker socket is not responding. Images are listed here once the runtime answers."},
        // The engine's own words and the system's error texts carry no full stop of their own.
        {RuntimeState::offline("the container system is not reachable"), "Runtime unavailable",
         "the container system is not reachable. Images are listed here once the runtime "
         "answers."},
        {RuntimeState::starting(), "Starting runtime…",
         "Waiting for the Docker socket to accept connections. Images are listed here once the "
         "runtime answers."},
        {RuntimeState::unknown(), "Runtime status unknown",
         "Images are listed here once the runtime answers."},
        {RuntimeState::running(), "No images",
         "Pull an image above, or use the Docker CLI against the Tidewell socket."},
    };
    for (const auto& [state, title, description] : cases) {
        ModelHarness model(state);
        ImagesView view(*model);
        view.setSearchText("nginx");
        ASSERT_EQ(view.body()->shown(), ResourceBody::Shown::empty);
        EXPECT_EQ(view.body()->emptyView()->titleLabel()->text(), QString::fromUtf8(title));
        EXPECT_EQ(view.body()->emptyView()->descriptionLabel()->text(),
                  QString::fromUtf8(description));
    }
}

TEST_F(ImagesViewTest, TheFocusRequestPutsTheCursorIntoThePullField) {
    QApplication::setActiveWindow(view.get());
    view->focusPullField();
    test::drainEvents();
    EXPECT_TRUE(view->pullBar()->createField()->hasFocus());

    // Asked before the screen is shown: served when it appears.
    ImagesView later(*model);
    later.focusPullField();
    later.show();
    QApplication::setActiveWindow(&later);
    test::drainEvents();
    EXPECT_TRUE(later.pullBar()->createField()->hasFocus());
}

TEST_F(ImagesViewTest, Screenshots) {
    model->setContainers({container("web", nginxID)});
    model->setImageDetails({{nginxID, DockerImageDetail{"arm64", "linux"}}});
    std::vector<DockerImageSummary> images = {nginx(), untagged(), redis()};
    const std::string names[] = {
        "postgres:16.3", "ghcr.io/acme/api-gateway:2024.05.14-3f9c2ab", "alpine:3.20",
        "localhost/busybox:latest",
        "registry.example.internal:5000/customer-portal/frontend-web-server:2024.11.3-rc2"};
    for (int i = 0; i < 5; ++i) {
        images.push_back({"sha256:" + std::string(63, 'd') + char('0' + i),
                          std::vector<std::string>{names[i]}, 5'000'000 + i * 73'000'000,
                          now - i * 86400 * 9, "arm64", "linux"});
    }
    model->setImages(images);
    model->setResourceMessage("nginx:latest: Downloaded newer image for nginx:latest");
    model->setContainerMessage("alpine:3.20 exited with status 0.");
    model->setContainerOutput("Hello from the container\nlinux/arm64");
    view->select(nginxID);
    for (auto palette : {test::Palette::dark, test::Palette::light}) {
        EXPECT_FALSE(test::isBlank(test::writeScreenshot(view.get(), "images-inspector", palette)));
    }

    view->select(images.back().id);
    for (auto palette : {test::Palette::dark, test::Palette::light}) {
        EXPECT_FALSE(
            test::isBlank(test::writeScreenshot(view.get(), "images-long-reference", palette)));
    }

    ModelHarness empty;
    ImagesView emptyView(*empty);
    for (auto palette : {test::Palette::dark, test::Palette::light}) {
        EXPECT_FALSE(test::isBlank(test::writeScreenshot(&emptyView, "images-empty", palette)));
    }
    ModelHarness down(RuntimeState::offline("Docker socket is not responding."));
    ImagesView downView(*down);
    downView.pullBar()->createField()->setText("postgres:16.3");
    test::pressReturn(downView.pullBar()->createField());
    for (auto palette : {test::Palette::dark, test::Palette::light}) {
        EXPECT_FALSE(
            test::isBlank(test::writeScreenshot(&downView, "images-runtime-down", palette)));
    }
}

} // namespace
} // namespace tidewell
