#include "app/state/RuntimeViewModel.h"
#include "core/compose/ComposeProcess.h"
#include "core/runtime/ProcessRunner.h"
#include "core/support/AtomicFile.h"
#include "support/TemporaryDirectory.h"
#include "tests/app/support/ModelHarness.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

namespace fs = std::filesystem;

// A model whose Compose is the real `docker` CLI with the tests' Compose plugin (tests/fixtures/
// compose/docker-compose), whose validation the test can hold as a slow Compose would; the
// compose files live in a temporary folder.
struct EditsHarness {
    testing::TemporaryDirectory home;
    WorkPools pools;
    test::FakeClock clock;
    test::FakeLoginAgent service;
    test::FakeUserDefaults defaults;
    std::unique_ptr<RuntimeViewModel> model;

    EditsHarness() {
        fs::create_directories(home / "config/cli-plugins");
        fs::create_directories(home / "fake/play");
        fs::copy_file(fs::path(TIDEWELL_FIXTURES_DIR) / "compose/docker-compose",
                      home / "config/cli-plugins/docker-compose");
        fs::permissions(home / "config/cli-plugins/docker-compose", fs::perms::owner_all);
        ::setenv("DOCKER_CONFIG", (home / "config").c_str(), 1);
        ::setenv("TIDEWELL_FAKE_COMPOSE", (home / "fake").c_str(), 1);
        // Every call succeeds; a configuration read finds no services.
        writeFileAtomically(home / "fake/play/stdout", R"({"name":"shop","services":{}})");
        RuntimeViewModel::Wiring wiring{
            "/tmp/tidewell-test/container.sock", nullptr, &pools, &clock, &service, &defaults};
        wiring.stackRegistryURL = home / "data/stacks.json";
        model = std::make_unique<RuntimeViewModel>(std::move(wiring));
        model->setRuntimeState(RuntimeState::running());
    }
    ~EditsHarness() {
        releaseCompose();
        model.reset();
        pools.processes().waitForDone();
        test::drainEvents();
        ::unsetenv("DOCKER_CONFIG");
        ::unsetenv("TIDEWELL_FAKE_COMPOSE");
    }

    RuntimeViewModel* operator->() { return model.get(); }

    ComposeStack add(const fs::path& file) {
        EXPECT_TRUE(test::finish(model->addStack(file)));
        return model->stacks().back();
    }
    // Compose calls wait from now on until released; true once one is waiting.
    void holdCompose() { writeFileAtomically(home / "fake/play/hold", ""); }
    void releaseCompose() { fs::remove(home / "fake/play/hold"); }
    bool composeIsHeld() {
        return test::runUntil(
            [&] {
                const int count = composeCalls();
                return count > 0 &&
                       fs::exists(home / "fake" / ("call-" + std::to_string(count)) / "held");
            },
            120000);
    }
    int composeCalls() const {
        // The plugin rewrites the count in place: an empty read is one caught mid-write.
        for (;;) {
            const auto count = readFileIfExists(home / "fake/count");
            if (!count) {
                return 0;
            }
            if (!count->empty()) {
                return std::atoi(count->c_str());
            }
        }
    }
};

bool done(const QCoro::Task<>& task) {
    return test::runUntil([&] { return task.isReady(); }, 180000);
}

// The real Compose of this machine on the file: nothing when it accepts it, its output when not.
std::optional<std::string> realComposeRefusal(const fs::path& file) {
    auto environment = currentEnvironment();
    environment["DOCKER_CONFIG"] = (file.parent_path() / ".no-plugins").string();
    const auto run =
        ComposeProcess::run("/usr/local/bin/docker",
                            {"compose", "--project-directory", file.parent_path().string(),
                             "--file", file.string(), "config", "-q"},
                            environment, true);
    return run.status == 0 ? std::nullopt : std::optional<std::string>(run.output);
}

const std::string webFile = "services:\n  web:\n    image: nginx\n";

TEST(ComposeEditsTest, EditsOfOneFileRunOneAtATime) {
    EditsHarness h;
    fs::create_directories(h.home / "shop");
    const fs::path file = h.home / "shop/compose.yaml";
    writeFileAtomically(file, webFile);
    const ComposeStack shop = h.add(file);
    // A second stack whose compose file is a link to the same file.
    fs::create_directories(h.home / "other");
    fs::create_symlink(file, h.home / "other/compose.yaml");
    const ComposeStack other = h.add(h.home / "other/compose.yaml");

    h.holdCompose();
    const auto first = h->addPort(*ComposePortMapping::parse("8080:80"), "web", shop);
    ASSERT_TRUE(h.composeIsHeld());
    EXPECT_TRUE(h->isEditingComposeFile(shop));
    EXPECT_TRUE(h->isEditingComposeFile(other));
    const int callsBefore = h.composeCalls();
    for (const ComposeStack& stack : {shop, other}) {
        SCOPED_TRACE(stack.name);
        ASSERT_TRUE(done(h->addVolume(*ComposeVolumeMount::parse("./data:/data"), "web", stack)));
        EXPECT_EQ(h->stackMessage(), "Another edit of compose.yaml is still being saved. Make "
                                     "this one when it has finished.");
    }
    EXPECT_EQ(h.composeCalls(), callsBefore);

    h.releaseCompose();
    ASSERT_TRUE(done(first));
    EXPECT_EQ(h->stackMessage(), "Added 8080:80 to web.");
    EXPECT_FALSE(h->isEditingComposeFile(shop));
    ASSERT_TRUE(done(h->addVolume(*ComposeVolumeMount::parse("./data:/data"), "web", other)));
    EXPECT_EQ(h->stackMessage(), "Added ./data:/data to web.");
    // Both changes are in the file, which is still the one the link names.
    EXPECT_EQ(readFile(file), webFile + "    ports:\n      - \"8080:80\"\n    volumes:\n      - "
                                        "./data:/data\n");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(h.home / "other/compose.yaml")));
    EXPECT_EQ(realComposeRefusal(file), std::nullopt);
}

TEST(ComposeEditsTest, AFileSavedElsewhereDuringValidationIsKept) {
    EditsHarness h;
    fs::create_directories(h.home / "shop");
    const fs::path file = h.home / "shop/compose.yaml";
    writeFileAtomically(file, webFile);
    const ComposeStack shop = h.add(file);

    h.holdCompose();
    const auto edit = h->addPort(*ComposePortMapping::parse("8080:80"), "web", shop);
    ASSERT_TRUE(h.composeIsHeld());
    const std::string theirs = "services:\n  web:\n    image: nginx:1.27\n";
    writeFileAtomically(file, theirs);
    const int callsBefore = h.composeCalls();
    h.releaseCompose();
    ASSERT_TRUE(done(edit));
    EXPECT_EQ(h->stackMessage(),
              "compose.yaml was changed by another program while the edit was being checked, so "
              "the edit was not saved. The file keeps that change; make the edit again.");
    EXPECT_EQ(readFile(file), theirs);
    EXPECT_EQ(std::distance(fs::directory_iterator(h.home / "shop"), {}), 1);
    // The configuration was read again, so the screen shows the file as it is now.
    EXPECT_EQ(h.composeCalls(), callsBefore + 1);
    EXPECT_EQ(readFile(h.home / "fake" / ("call-" + std::to_string(h.composeCalls())) / "file-1"),
              theirs);
    EXPECT_FALSE(h->isEditingComposeFile(shop));
}

TEST(ComposeEditsTest, AnAddThatChangesNothingSaysWhatIsThere) {
    EditsHarness h;
    fs::create_directories(h.home / "gitea");
    const fs::path file = h.home / "gitea/compose.yaml";
    const std::string text = "services:\n  gitea:\n    image: gitea/gitea\n    ports:\n"
                             "      - \"3000:3000\"\n    volumes:\n      - git_data:/data\n"
                             "volumes:\n  git_data: {}\n";
    writeFileAtomically(file, text);
    const ComposeStack gitea = h.add(file);
    const int callsBefore = h.composeCalls();
    struct Case {
        std::function<QCoro::Task<>()> add;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[&] { return h->addVolume(*ComposeVolumeMount::parse("./data:/data"), "gitea", gitea); },
         "Nothing was added: gitea already has git_data:/data for /data."},
        {[&] { return h->addPort(*ComposePortMapping::parse("3000/udp"), "gitea", gitea); },
         "Added 3000/udp to gitea."},
        {[&] { return h->addPort(*ComposePortMapping::parse("3000"), "gitea", gitea); },
         "Nothing was added: gitea already has 3000:3000 for container port 3000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_TRUE(done(c.add()));
        EXPECT_EQ(h->stackMessage(), c.message);
    }
    // Only the add that changed the file reached Compose (a validation, then a reread).
    EXPECT_EQ(h.composeCalls(), callsBefore + 2);
    EXPECT_EQ(readFile(file), "services:\n  gitea:\n    image: gitea/gitea\n    ports:\n"
                              "      - \"3000:3000\"\n      - \"3000/udp\"\n    volumes:\n"
                              "      - git_data:/data\nvolumes:\n  git_data: {}\n");
    EXPECT_EQ(realComposeRefusal(file), std::nullopt);
}

// A compose file the user made read-only stays as it is, also for a run as root (which may write
// any file): the edit is refused and says why.
TEST(ComposeEditsTest, AReadOnlyComposeFileIsNotReplaced) {
    EditsHarness h;
    fs::create_directories(h.home / "shop");
    const fs::path file = h.home / "shop/compose.yaml";
    writeFileAtomically(file, webFile, 0444);
    const ComposeStack shop = h.add(file);

    ASSERT_TRUE(done(h->addPort(*ComposePortMapping::parse("8080:80"), "web", shop)));
    EXPECT_EQ(h->stackMessage(), "Compose rejected the edit: Could not replace " + file.string() +
                                     ": Permission denied");
    EXPECT_EQ(readFile(file), webFile);
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(h.home / "shop"), {}), 1);
}

} // namespace
} // namespace tidewell
