#include "app/state/RuntimeViewModel.h"
#include "core/compose/ComposeProjectDiscovery.h"
#include "core/compose/ComposeRunner.h"
#include "core/compose/StackRegistry.h"
#include "core/support/AtomicFile.h"
#include "support/ScopedVariable.h"
#include "support/TemporaryDirectory.h"
#include "tests/app/support/FakeComposeRunner.h"
#include "tests/app/support/ModelHarness.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

namespace fs = std::filesystem;
using test::finish;
using test::runUntil;
using Error = ComposeRunner::RunnerError;

const std::string webConfig =
    R"({"name":"shop","services":{"web":{"image":"nginx","ports":["8080:80"],"volumes":["./data:/data:ro"]},"db":{"image":"pg"}}})";
const std::string runningWeb = R"({"Service":"web","State":"running"})";
const std::string exitedWeb = R"({"Service":"web","State":"exited"})";

// A model whose Compose calls the test answers, with its registry in a temporary folder.
struct StackHarness {
    testing::TemporaryDirectory home;
    std::shared_ptr<test::FakeComposeRunner> compose = std::make_shared<test::FakeComposeRunner>();
    WorkPools pools;
    test::FakeClock clock;
    test::FakeLoginAgent service;
    test::FakeUserDefaults defaults;
    std::unique_ptr<RuntimeViewModel> model;

    explicit StackHarness(RuntimeState state = RuntimeState::running()) { restart(state); }
    ~StackHarness() {
        compose->releaseAll();
        model.reset();
        pools.processes().waitForDone();
        pools.compose().waitForDone();
        test::drainEvents();
    }

    fs::path registry() const { return home / "data/stacks.json"; }

    // A fresh model over the same registry file, as after quitting and starting again.
    void restart(RuntimeState state = RuntimeState::running()) {
        RuntimeViewModel::Wiring wiring{
            "/tmp/tidewell-test/container.sock", nullptr, &pools, &clock, &service, &defaults};
        auto runner = compose;
        wiring.composeRunnerFactory = [runner](const std::string&) { return runner; };
        wiring.stackRegistryURL = registry();
        model = std::make_unique<RuntimeViewModel>(std::move(wiring));
        model->setRuntimeState(std::move(state));
    }

    RuntimeViewModel* operator->() { return model.get(); }

    // A registered stack whose compose file exists.
    ComposeStack addFile(const std::string& folder, const std::string& text = "services: {}\n") {
        fs::create_directories(home / folder);
        writeFileAtomically(home / folder / "compose.yaml", text);
        EXPECT_TRUE(finish(model->addStack(home / folder / "compose.yaml")));
        return model->stacks().back();
    }
};

// Where an answer waits until the test opens it; it opens at the latest when it goes, so a test
// that stops early leaves no call waiting.
class Gate {
public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate() { open(); }
    std::shared_future<void> passage() const { return passage_; }
    void open() {
        if (!open_) {
            open_ = true;
            opening_.set_value();
        }
    }

private:
    std::promise<void> opening_;
    std::shared_future<void> passage_ = opening_.get_future().share();
    bool open_ = false;
};

DiscoveredComposeProject discovered(std::string name, std::string folder) {
    DiscoveredComposeProject project;
    project.name = std::move(name);
    project.workingDirectory = folder;
    project.configFiles = {folder + "/compose.yaml"};
    return project;
}

TEST(StackOperationsTest, TheRegistryIsKeptAcrossARestartOfTheModel) {
    StackHarness h;
    h->loadStacks(); // no file yet: nothing, and no error
    EXPECT_TRUE(h->stacks().empty());
    EXPECT_FALSE(h->stacksErrorMessage());

    const ComposeStack shop = h.addFile("My Shop");
    const ComposeStack blog = h.addFile("blog");
    EXPECT_EQ(shop.name, "my-shop");
    EXPECT_EQ(shop.fileURL, h.home / "My Shop/compose.yaml");
    EXPECT_EQ(StackRegistry(h.registry()).load(), h->stacks());

    h.restart();
    h->loadStacks();
    EXPECT_EQ(h->stacks(), (std::vector<ComposeStack>{shop, blog}));
}

TEST(StackOperationsTest, AnUnreadableRegistryIsMovedAsideNeverOverwritten) {
    StackHarness h;
    const ComposeStack kept = h.addFile("kept");
    fs::create_directories(h.registry().parent_path());
    const std::string broken = R"([{"id":"not a uuid","name":"mine"}])";
    writeFileAtomically(h.registry(), broken);

    h->loadStacks();
    ASSERT_TRUE(h->stacksErrorMessage());
    EXPECT_TRUE(h->stacksErrorMessage()->starts_with("Could not read the stack registry: "));
    EXPECT_EQ(h->stacks(), std::vector<ComposeStack>{kept}); // the last good list stays
    EXPECT_EQ(readFile(h.registry()), broken);               // reading alone changes nothing

    const ComposeStack added = h.addFile("added");
    const fs::path aside = h.registry().parent_path() / "stacks.unreadable-20270115T080000Z.json";
    EXPECT_EQ(readFile(aside), broken);
    EXPECT_EQ(h->stacksErrorMessage(), "The stack registry could not be read, so it was moved to " +
                                           aside.string() + " and a new one was started.");
    EXPECT_EQ(StackRegistry(h.registry()).load(), (std::vector<ComposeStack>{kept, added}));

    // A second bad file in the same second gets a name of its own.
    writeFileAtomically(h.registry(), "[");
    h.addFile("third");
    EXPECT_EQ(readFile(aside), broken);
    EXPECT_EQ(readFile(h.registry().parent_path() / "stacks.unreadable-20270115T080000Z-2.json"),
              "[");

    h->loadStacks(); // a good read clears the message
    EXPECT_FALSE(h->stacksErrorMessage());
}

TEST(StackOperationsTest, AFailedSaveIsReportedAndKeepsTheChangeInMemory) {
    StackHarness h;
    fs::create_directories(h.registry() / "blocked"); // a folder where the file should be
    const ComposeStack stack = h.addFile("shop");
    EXPECT_EQ(h->stacks(), std::vector<ComposeStack>{stack});
    ASSERT_TRUE(h->stacksErrorMessage());
    EXPECT_TRUE(h->stacksErrorMessage()->starts_with("Could not save the stack registry: "))
        << *h->stacksErrorMessage();
    EXPECT_EQ(h->stackMessage(), "Added shop.");
}

TEST(StackOperationsTest, RefreshReadsEveryListedStackSideBySide) {
    StackHarness h;
    const ComposeStack shop = h.addFile("shop");
    const ComposeStack blog = h.addFile("blog");
    h->setDiscoveredProjects({discovered("elsewhere", (h.home / "elsewhere").string())});
    h.compose->answer("config", webConfig);
    h.compose->answer("status", runningWeb);
    h.compose->hold("config");
    auto refresh = h->refreshStacks();
    // All three are under way before any has answered.
    ASSERT_TRUE(runUntil([&] { return h.compose->running() == 3; }));
    h.compose->releaseAll();
    ASSERT_TRUE(finish(refresh));
    EXPECT_EQ(h->stackModels().size(), 3u);
    EXPECT_EQ(h->stackStatuses().size(), 3u);
    EXPECT_EQ(h->stackStatuses().at(shop.id).front().name, "web");
    EXPECT_FALSE(h->stackMessage());
    EXPECT_EQ(h.compose->mostAtOnce(), 3);

    // A failure drops the stack's earlier entry and is named; the others are kept.
    h.compose->fail("config blog", Error::invalidComposeFile("bad yaml"));
    h.compose->fail("status blog", Error::commandFailed("no engine"));
    ASSERT_TRUE(finish(h->refreshStacks()));
    EXPECT_FALSE(h->stackModels().contains(blog.id));
    EXPECT_FALSE(h->stackStatuses().contains(blog.id));
    EXPECT_TRUE(h->stackModels().contains(shop.id));
    EXPECT_EQ(h->stackMessage(),
              "Some stacks could not be refreshed: blog: invalidComposeFile(\"bad yaml\"), "
              "blog status: commandFailed(\"no engine\")");

    // An empty status list is kept as an entry; no stack at all empties the maps and leaves the
    // message.
    h.compose->answer("status", std::string());
    h.compose->answer("config blog", webConfig);
    h.compose->answer("status blog", std::string());
    ASSERT_TRUE(finish(h->refreshStacks()));
    EXPECT_EQ(h->stackStatuses().at(blog.id), std::vector<ComposeServiceStatus>{});
    h->setStackMessage("kept");
    h->setDiscoveredProjects({});
    h->removeStack(shop);
    h->removeStack(blog);
    h->setStackMessage("kept");
    ASSERT_TRUE(finish(h->refreshStacks()));
    EXPECT_TRUE(h->stackModels().empty() && h->stackStatuses().empty());
    EXPECT_EQ(h->stackMessage(), "kept");
}

// A stack read on its own while a refresh that did not list it runs (it was found among the
// containers meanwhile) keeps what that read filed when the refresh ends.
TEST(StackOperationsTest, ARefreshKeepsWhatWasReadOfAStackItDidNotList) {
    StackHarness h;
    const ComposeStack shop = h.addFile("shop");
    h.compose->answer("config", webConfig);
    h.compose->answer("status", runningWeb);
    h.compose->hold("status shop");
    auto refresh = h->refreshStacks();
    ASSERT_TRUE(runUntil([&] { return h.compose->started("status shop"); }));

    h->setDiscoveredProjects({discovered("elsewhere", (h.home / "elsewhere").string())});
    const ComposeStack found =
        ComposeProjectDiscovery::merge(h->stacks(), h->discoveredProjects()).back();
    ASSERT_TRUE(finish(h->refreshStack(found)));
    EXPECT_EQ(h->stackStatuses().at(found.id).front().name, "web");
    EXPECT_TRUE(h->stackModels().contains(found.id));

    h.compose->release("status shop");
    ASSERT_TRUE(finish(refresh));
    EXPECT_TRUE(h->stackStatuses().contains(found.id));
    EXPECT_TRUE(h->stackModels().contains(found.id));
    EXPECT_TRUE(h->stackStatuses().contains(shop.id));
    EXPECT_FALSE(h->stackMessage());

    // A read that fails keeps the stack's earlier entries and says why.
    h.compose->fail("status elsewhere", Error::commandFailed("no engine"));
    ASSERT_TRUE(finish(h->refreshStack(found)));
    EXPECT_EQ(h->stackMessage(),
              "Could not read status for elsewhere: commandFailed(\"no engine\")");
    EXPECT_TRUE(h->stackStatuses().contains(found.id));
}

TEST(StackOperationsTest, ComposeRunsLeaveTheOtherToolRunsTheirThreads) {
    StackHarness h;
    // As many slow Compose runs as the tool pool has threads, all under way at once.
    const int stacks = h.pools.processes().maxThreadCount();
    std::vector<DiscoveredComposeProject> projects;
    for (int i = 0; i < stacks; ++i) {
        projects.push_back(discovered("p" + std::to_string(i), (h.home / "p").string()));
    }
    h->setDiscoveredProjects(projects);
    h.compose->hold("config");
    auto refresh = h->refreshStacks();
    ASSERT_TRUE(runUntil([&] { return h.compose->running() == stacks; }));

    // A diagnostic on the tool pool still gets a thread at once.
    std::atomic<bool> ran{false};
    h.pools.processes().start([&ran] { ran = true; });
    EXPECT_TRUE(runUntil([&] { return ran.load(); }));
    EXPECT_EQ(h.compose->running(), stacks) << "every Compose run still holds its thread";
    h.compose->releaseAll();
    ASSERT_TRUE(finish(refresh));
}

TEST(StackOperationsTest, ActionsTakeTheOneSlotAndReport) {
    struct Case {
        const char* call;
        std::function<QCoro::Task<>(RuntimeViewModel&, ComposeStack)> action;
        const char* progress;
        const char* done;
    };
    const std::vector<Case> cases = {
        {"up", [](RuntimeViewModel& m, ComposeStack s) { return m.upStack(s); },
         "Bringing up shop\u2026", "shop is up."},
        {"down", [](RuntimeViewModel& m, ComposeStack s) { return m.downStack(s, false); },
         "Taking down shop\u2026", "shop is down."},
        {"down--volumes", [](RuntimeViewModel& m, ComposeStack s) { return m.downStack(s, true); },
         "Taking down shop\u2026", "shop is down."},
        {"restart", [](RuntimeViewModel& m, ComposeStack s) { return m.restartStack(s); },
         "Restarting shop\u2026", "shop restarted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        StackHarness h;
        const ComposeStack shop = h.addFile("shop");
        const ComposeStack blog = h.addFile("blog");
        h.compose->answer("status", runningWeb);
        h.compose->hold(c.call);
        auto action = c.action(*h.model, shop);
        ASSERT_TRUE(runUntil([&] { return h.compose->running() == 1; }));
        EXPECT_EQ(h->busyStackID(), shop.id);
        EXPECT_EQ(h->stackMessage(), c.progress);

        // One slot for all stacks: any other action returns at once, silently.
        auto other = h->restartStack(blog);
        auto again = c.action(*h.model, shop);
        EXPECT_TRUE(other.isReady() && again.isReady());
        EXPECT_EQ(h->stackMessage(), c.progress);

        // The slot stays taken while the status is read again.
        h.compose->hold("status");
        h.compose->release(c.call);
        ASSERT_TRUE(runUntil([&] { return h->stackMessage() == c.done; }));
        EXPECT_EQ(h->busyStackID(), shop.id);
        h.compose->release("status");
        ASSERT_TRUE(finish(action));
        EXPECT_FALSE(h->busyStackID());
        EXPECT_TRUE(h->stackStatuses().at(shop.id).front().isRunning);
        EXPECT_EQ(h->stackMessage(), c.done);

        // The tool's output, when there is some, is the message.
        h.compose->answer(c.call, "Creating shop_web_1 ... done\n");
        ASSERT_TRUE(finish(c.action(*h.model, shop)));
        EXPECT_EQ(h->stackMessage(), "Creating shop_web_1 ... done\n");

        // A failure names the stack; the status is read again with the slot still taken, since a
        // failed run may have left a service stopped, and the failure stays the message.
        h.compose->fail(c.call, Error::commandFailed("boom"));
        h.compose->answer("status", exitedWeb);
        h.compose->hold("status");
        const int readsBefore = h.compose->count("status shop");
        auto failed = c.action(*h.model, shop);
        ASSERT_TRUE(runUntil([&] { return h.compose->count("status shop") == readsBefore + 1; }));
        EXPECT_EQ(h->busyStackID(), shop.id);
        h.compose->release("status");
        ASSERT_TRUE(finish(failed));
        EXPECT_EQ(h->stackMessage(), "shop failed: commandFailed(\"boom\")");
        EXPECT_FALSE(h->stackStatuses().at(shop.id).front().isRunning);
        EXPECT_FALSE(h->busyStackID());

        // When that read fails too, the statuses stay and the message is still the failure.
        h.compose->fail("status", Error::dockerCLIMissing());
        ASSERT_TRUE(finish(c.action(*h.model, shop)));
        EXPECT_EQ(h->stackMessage(), "shop failed: commandFailed(\"boom\")");
        EXPECT_FALSE(h->stackStatuses().at(shop.id).front().isRunning);
        EXPECT_FALSE(h->busyStackID());
    }
}

TEST(StackOperationsTest, AnUnreadableStatusAfterAnActionIsReported) {
    StackHarness h;
    const ComposeStack shop = h.addFile("shop");
    h.compose->answer("status", runningWeb);
    ASSERT_TRUE(finish(h->upStack(shop)));
    h.compose->fail("status", Error::dockerCLIMissing());
    ASSERT_TRUE(finish(h->downStack(shop, false)));
    EXPECT_EQ(h->stackMessage(), "Could not read status for shop: dockerCLIMissing");
    EXPECT_TRUE(h->stackStatuses().at(shop.id).front().isRunning); // as it was
    EXPECT_FALSE(h->busyStackID());
}

TEST(StackOperationsTest, OnlyTheActionsWaitForAChangeableRuntime) {
    for (const auto& state :
         {RuntimeState::offline("gone"), RuntimeState::starting(), RuntimeState::unknown(),
          RuntimeState::foreignBridge("/tmp/tidewell-test/container.sock")}) {
        StackHarness h(state);
        // Registering, creating, refreshing and unregistering work in every state.
        const ComposeStack shop = h.addFile("shop");
        ASSERT_TRUE(finish(h->createStack("new", h.home.path())));
        ASSERT_TRUE(finish(h->refreshStacks()));
        EXPECT_EQ(h->stacks().size(), 2u);
        h->setStackMessage("before");
        const auto callsBefore = h.compose->calls().size();
        ASSERT_TRUE(finish(h->upStack(shop)));
        ASSERT_TRUE(finish(h->downStack(shop, true)));
        ASSERT_TRUE(finish(h->restartStack(shop)));
        EXPECT_EQ(h.compose->calls().size(), callsBefore);
        EXPECT_EQ(h->stackMessage(), "before");
        EXPECT_FALSE(h->busyStackID());
        h->removeStack(shop);
        EXPECT_EQ(h->stacks().size(), 1u);
    }
}

TEST(StackOperationsTest, AddingAFile) {
    StackHarness h;
    const ComposeStack shop = h.addFile("shop");
    EXPECT_EQ(h->stackMessage(), "Added shop.");
    EXPECT_EQ(h.compose->calls().back(), "config shop");

    // The same file by another spelling is refused; nothing is run.
    const auto callsBefore = h.compose->calls().size();
    ASSERT_TRUE(finish(h->addStack(h.home / "shop/./x/../compose.yaml")));
    EXPECT_EQ(h->stackMessage(), "compose.yaml is already registered.");
    EXPECT_EQ(h->stacks().size(), 1u);
    EXPECT_EQ(h.compose->calls().size(), callsBefore);

    // Another file in a folder of the same name gets a name of its own.
    fs::create_directories(h.home / "other/shop");
    ASSERT_TRUE(finish(h->addStack(h.home / "other/shop/docker-compose.yml")));
    ASSERT_TRUE(finish(h->addStack(h.home / "more/shop/compose.yml")));
    EXPECT_EQ(h->stacks()[1].name, "shop-2");
    EXPECT_EQ(h->stacks()[2].name, "shop-3");

    // A configuration that cannot be read replaces the "Added" line; the stack stays.
    h.compose->fail("config", Error::invalidComposeFile("no such file"));
    ASSERT_TRUE(finish(h->addStack(h.home / "broken/compose.yaml")));
    EXPECT_EQ(h->stackMessage(), "Could not parse broken: invalidComposeFile(\"no such file\")");
    EXPECT_EQ(h->stacks().size(), 4u);
    EXPECT_EQ(StackRegistry(h.registry()).load(), h->stacks());
}

TEST(StackOperationsTest, CreatingAStack) {
    StackHarness h;
    const fs::path folder = h.home / "Web Site";
    fs::create_directories(folder);
    ASSERT_TRUE(finish(h->createStack("My Site!", folder)));
    EXPECT_EQ(readFile(folder / "compose.yaml"), "services:\n"
                                                 "  webserver:\n"
                                                 "    image: quillon/docker-static-website:latest\n"
                                                 "    restart: always\n"
                                                 "    ports:\n"
                                                 "      - \"3000:3000\"\n"
                                                 "    volumes:\n"
                                                 "      - ./static:/home/static");
    EXPECT_TRUE(fs::is_directory(folder / "static"));
    ASSERT_EQ(h->stacks().size(), 1u);
    EXPECT_EQ(h->stacks()[0].name, "my-site-");
    EXPECT_EQ(h->stacks()[0].fileURL, folder / "compose.yaml");
    EXPECT_EQ(h->stackMessage(), "Created my-site- in Web Site.");
    EXPECT_EQ(h.compose->calls().back(), "config my-site-");
    EXPECT_FALSE(h->stacksErrorMessage());

    // Two stacks may share a name: it is not made unique.
    fs::create_directories(h.home / "second/static");
    ASSERT_TRUE(finish(h->createStack("my site!", h.home / "second")));
    EXPECT_EQ(h->stacks().size(), 2u);
    EXPECT_EQ(h->stacks()[1].name, "my-site-");

    // An existing compose.yaml, even a link leading nowhere, is never written over.
    fs::create_directories(h.home / "taken");
    fs::create_directories(h.home / "blocked");
    writeFileAtomically(h.home / "taken/compose.yaml", "mine");
    fs::create_directories(h.home / "dangling");
    fs::create_symlink(h.home / "nowhere.yaml", h.home / "dangling/compose.yaml");
    for (const char* taken : {"taken", "dangling"}) {
        ASSERT_TRUE(finish(h->createStack("x", h.home / taken)));
        EXPECT_EQ(h->stacksErrorMessage(),
                  std::string("compose.yaml already exists in ") + taken + ".");
    }
    EXPECT_EQ(readFile(h.home / "taken/compose.yaml"), "mine");
    EXPECT_FALSE(fs::exists(h.home / "nowhere.yaml"));
    EXPECT_EQ(h->stacks().size(), 2u);

    // A name with nothing Compose could run is refused before anything is looked at or written.
    h->setStacksErrorMessage(std::nullopt);
    fs::create_directories(h.home / "unnamed");
    for (const char* name : {"", "   ", "\xE2\x9C\x93", "_-_"}) {
        h->setStackMessage(std::nullopt);
        ASSERT_TRUE(finish(h->createStack(name, h.home / "unnamed")));
        EXPECT_EQ(h->stackMessage(), "Provide a stack name.") << name;
    }
    EXPECT_FALSE(h->stacksErrorMessage());
    EXPECT_TRUE(fs::is_empty(h.home / "unnamed"));
    EXPECT_EQ(h->stacks().size(), 2u);

    // A missing folder, or a file where "static" should go: nothing is registered, and a
    // compose file already written stays.
    ASSERT_TRUE(finish(h->createStack("x", h.home / "absent")));
    ASSERT_TRUE(h->stacksErrorMessage());
    EXPECT_TRUE(h->stacksErrorMessage()->starts_with("Could not write compose.yaml: "));
    writeFileAtomically(h.home / "blocked/static", "a file");
    ASSERT_TRUE(finish(h->createStack("x", h.home / "blocked")));
    EXPECT_TRUE(h->stacksErrorMessage()->starts_with("Could not write compose.yaml: "))
        << *h->stacksErrorMessage();
    EXPECT_EQ(readFile(h.home / "blocked/compose.yaml"), RuntimeViewModel::starterTemplate());
    EXPECT_EQ(h->stacks().size(), 2u);
}

// Every name that comes out is one Compose runs: a letter or a digit first, then letters,
// digits, "_" and "-".
TEST(StackOperationsTest, SanitizedNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"web", "web"},
        {"My Shop!", "my-shop-"},
        {" My App ", "my-app-"},
        {"a_b-c9", "a_b-c9"},
        {"\xC3\x9C"
         "ber",
         "ber"}, // lower-cased first: one scalar, one "-", which leads and goes
        {"\xC3\xBCn\xC3\xAF"
         "c\xC3\xB8"
         "d\xC3\xA9 Stack \xE2\x9C\x93",
         "n-c-d--stack--"},
        {"A/../B", "a----b"},
        {"--web", "web"},
        {"_-_9", "9"},
        {"9--", "9--"},
        // Nothing Compose could run is left.
        {"", ""},
        {"  ", ""},
        {"\xE2\x9C\x93", ""},
        {"-_-", ""},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(RuntimeViewModel::sanitizedStackName(name), expected) << name;
    }
}

TEST(StackOperationsTest, RemovingAStack) {
    StackHarness h;
    h.compose->answer("config", webConfig);
    h.compose->answer("status", runningWeb);
    const ComposeStack shop = h.addFile("shop");
    const ComposeStack blog = h.addFile("blog");
    ASSERT_TRUE(finish(h->refreshStacks()));
    EXPECT_EQ(h->ports(shop, "web").front().raw, "8080:80");
    EXPECT_EQ(h->volumes(shop, "web").front().raw, "./data:/data:ro");
    EXPECT_TRUE(h->ports(shop, "db").empty());
    EXPECT_TRUE(h->ports(shop, "nothing").empty());

    const auto callsBefore = h.compose->calls().size();
    h->removeStack(shop);
    EXPECT_EQ(h->stackMessage(), "Unregistered shop. The compose file on disk was left untouched.");
    EXPECT_EQ(h->stacks(), std::vector<ComposeStack>{blog});
    EXPECT_FALSE(h->stackModels().contains(shop.id));
    EXPECT_FALSE(h->stackStatuses().contains(shop.id));
    EXPECT_TRUE(h->ports(shop, "web").empty());
    EXPECT_TRUE(fs::exists(shop.fileURL));
    EXPECT_EQ(h.compose->calls().size(), callsBefore); // nothing is taken down
    EXPECT_EQ(StackRegistry(h.registry()).load(), std::vector<ComposeStack>{blog});

    ComposeStack running(Uuid::random(), "elsewhere", "/srv/elsewhere/compose.yaml");
    h->removeStack(running);
    EXPECT_EQ(h->stackMessage(), "elsewhere is running, not registered. Take it down to remove it "
                                 "from the list.");
    EXPECT_EQ(h->stacks(), std::vector<ComposeStack>{blog});
}

TEST(StackOperationsTest, EditsReportAndReadTheConfigurationAgain) {
    StackHarness h;
    const std::string text = "services:\n  web:\n    image: nginx\n";
    const ComposeStack shop = h.addFile("shop", text);
    const auto port = *ComposePortMapping::parse("8080:80");
    const auto volume = *ComposeVolumeMount::parse("./data:/data");

    // No statuses read yet: no hint.
    h.compose->answer("config", webConfig);
    ASSERT_TRUE(finish(h->addPort(port, "web", shop)));
    EXPECT_EQ(h->stackMessage(), "Added 8080:80 to web.");
    EXPECT_EQ(h.compose->saved().at("shop"),
              "services:\n  web:\n    image: nginx\n    ports:\n      - \"8080:80\"\n");
    EXPECT_EQ(h.compose->calls().back(), "config shop");
    EXPECT_EQ(h->ports(shop, "web").size(), 1u);

    // A running service of the stack: the change waits for Up.
    h.compose->answer("status", exitedWeb + "\n" + runningWeb);
    ASSERT_TRUE(finish(h->refreshStacks()));
    ASSERT_TRUE(finish(h->addVolume(volume, "web", shop)));
    EXPECT_EQ(h->stackMessage(),
              "Added ./data:/data to web. Press Up to apply it to the running stack.");
    h.compose->answer("status", exitedWeb);
    ASSERT_TRUE(finish(h->refreshStacks()));
    writeFileAtomically(shop.fileURL, "services:\n  web:\n    volumes:\n      - ./data:/data\n");
    ASSERT_TRUE(finish(h->removeVolume(volume, "web", shop)));
    EXPECT_EQ(h->stackMessage(), "Removed ./data:/data from web.");

    // The editor refuses: nothing is handed on for saving.
    const auto savedBefore = h.compose->saved();
    ASSERT_TRUE(finish(h->removePort(port, "nothing", shop)));
    EXPECT_EQ(h->stackMessage(), "Compose rejected the edit: serviceNotFound(\"nothing\")");
    EXPECT_EQ(h.compose->saved(), savedBefore);

    // Compose refuses the edited text.
    h.compose->fail("save", Error::invalidComposeFile("bad port"));
    ASSERT_TRUE(finish(h->addPort(port, "web", shop)));
    EXPECT_EQ(h->stackMessage(), "Compose rejected the edit: invalidComposeFile(\"bad port\")");

    // Saved, but the configuration cannot be read again.
    h.compose->answer("save", std::string());
    h.compose->fail("config", Error::invalidComposeFile("later"));
    ASSERT_TRUE(finish(h->addPort(port, "web", shop)));
    EXPECT_EQ(h->stackMessage(), "Could not parse shop: invalidComposeFile(\"later\")");

    // A file that cannot be read.
    fs::remove(shop.fileURL);
    ASSERT_TRUE(finish(h->addPort(port, "web", shop)));
    ASSERT_TRUE(h->stackMessage());
    EXPECT_TRUE(h->stackMessage()->starts_with("Could not read compose.yaml: "));
    writeFileAtomically(shop.fileURL, "services:\n  web:\xff\n");
    ASSERT_TRUE(finish(h->addPort(port, "web", shop)));
    EXPECT_TRUE(h->stackMessage()->starts_with("Could not read compose.yaml: "));

    // No gate: an edit goes through while the runtime is offline.
    h->setRuntimeState(RuntimeState::offline("gone"));
    writeFileAtomically(shop.fileURL, text);
    h.compose->answer("config", webConfig);
    ASSERT_TRUE(finish(h->addPort(port, "web", shop)));
    EXPECT_EQ(h->stackMessage(), "Added 8080:80 to web.");
}

// A model whose Compose is the real docker CLI with the recording plugin of the runner's tests,
// which counts the children started and can keep one waiting.
struct PluginHarness {
    testing::TemporaryDirectory home;
    testing::ScopedVariable config{"DOCKER_CONFIG", (home / "config").string()};
    testing::ScopedVariable fake{"TIDEWELL_FAKE_COMPOSE", (home / "fake").string()};
    WorkPools pools;
    test::FakeClock clock;
    test::FakeLoginAgent service;
    test::FakeUserDefaults defaults;
    std::unique_ptr<RuntimeViewModel> model;
    ComposeStack shop;

    explicit PluginHarness(ComposeRunner::Limits limits = {}) {
        fs::create_directories(home / "config/cli-plugins");
        fs::create_directories(home / "fake");
        fs::copy_file(std::string(TIDEWELL_FIXTURES_DIR) + "/compose/docker-compose",
                      home / "config/cli-plugins/docker-compose");
        fs::permissions(home / "config/cli-plugins/docker-compose", fs::perms::owner_all);
        RuntimeViewModel::Wiring wiring{
            "/tmp/tidewell-test/container.sock", nullptr, &pools, &clock, &service, &defaults};
        wiring.composeRunnerFactory = [limits](const std::string& socket) {
            return std::make_shared<ComposeRunner>(socket, DockerCLI::isExecutableFile, limits);
        };
        wiring.stackRegistryURL = home / "data/stacks.json";
        model = std::make_unique<RuntimeViewModel>(std::move(wiring));
        model->setRuntimeState(RuntimeState::running());
        fs::create_directories(home / "shop");
        writeFileAtomically(home / "shop/compose.yaml", "services: {}\n");
        shop = ComposeStack(Uuid::random(), "shop", home / "shop/compose.yaml");
        model->setStacks({shop});
    }
    ~PluginHarness() {
        fs::remove(home / "fake/play/hold");
        model.reset();
        pools.compose().waitForDone();
        test::drainEvents();
    }

    RuntimeViewModel* operator->() { return model.get(); }

    // What every call prints; while `hold` is set, each waits until `release`.
    void play(const std::string& out, bool hold) {
        fs::create_directories(home / "fake/play");
        writeFileAtomically(home / "fake/play/stdout", out);
        if (hold) {
            writeFileAtomically(home / "fake/play/hold", "");
        }
    }
    void release() { fs::remove(home / "fake/play/hold"); }
    int children() const {
        const auto count = readFileIfExists(home / "fake/count");
        return count ? std::stoi(*count) : 0;
    }
    bool isHeld(int child) const {
        return fs::exists(home / "fake" / ("call-" + std::to_string(child)) / "held");
    }
    std::string verb(int child) const {
        const std::string args =
            readFile(home / "fake" / ("call-" + std::to_string(child)) / "args");
        return args.find("\nconfig\n") != std::string::npos ? "config" : "ps";
    }
};

TEST(StackOperationsTest, ARefreshAskedForWhileAReadRunsSharesItsResult) {
    PluginHarness h;
    // One answer serves both reads: a configuration object, and a status line the status reader
    // takes as one service (the configuration reader ignores its keys).
    h.play(R"({"name":"shop","services":{"web":{}},"Service":"web","State":"running"})"
           "\n",
           true);
    auto first = h->refreshStacks();
    ASSERT_TRUE(runUntil([&] { return h.isHeld(1); }));
    // Four more visits of the stacks screen while the configuration is still being read.
    std::vector<QCoro::Task<>> more;
    for (int i = 0; i < 4; ++i) {
        more.push_back(h->refreshStacks());
    }
    test::drainEvents();
    EXPECT_EQ(h.pools.compose().activeThreadCount(), 1) << "more than one run under way";
    h.release();
    ASSERT_TRUE(finish(first));
    for (const auto& task : more) {
        ASSERT_TRUE(finish(task));
    }
    // One configuration and one status read in all, and every refresh got their result.
    EXPECT_EQ(h.children(), 2);
    EXPECT_EQ(h.verb(1), "config");
    EXPECT_EQ(h.verb(2), "ps");
    ASSERT_TRUE(h->stackModels().contains(h.shop.id));
    EXPECT_EQ(h->stackModels().at(h.shop.id).services.front().name, "web");
    ASSERT_TRUE(h->stackStatuses().contains(h.shop.id));
    EXPECT_TRUE(h->stackStatuses().at(h.shop.id).front().isRunning);
    EXPECT_FALSE(h->stackMessage());
}

TEST(StackOperationsTest, AReadAfterAChangeWaitsForTheOneInFlightAndReadsAgain) {
    StackHarness h;
    const ComposeStack shop = h.addFile("shop");
    // The file as it was before an edit is being read when the edit asks for the configuration.
    // The read after it answers only once the test lets it, so that it is seen running beside
    // the refresh's status read however the threads are scheduled.
    auto answered = std::make_shared<std::atomic<int>>(0);
    Gate second;
    h.compose->answer("config", [answered, passage = second.passage()] {
        if (++*answered == 1) {
            return std::string(R"({"services":{}})");
        }
        passage.wait();
        return std::string(R"({"services":{"web":{}}})");
    });
    h.compose->hold("config");
    h.compose->hold("status");
    auto refresh = h->refreshStacks();
    ASSERT_TRUE(runUntil([&] { return h.compose->count("config shop") == 2; }));
    // The edit and the page both ask; neither takes the older answer nor reads beside it.
    auto afterEdit = h->refreshStackConfig(shop);
    auto page = h->refreshStackConfig(shop);
    test::drainEvents();
    EXPECT_EQ(h.compose->running(), 1);
    h.compose->release("config");
    // One more read for both, run beside nothing but the refresh's status read.
    ASSERT_TRUE(runUntil(
        [&] { return h.compose->count("config shop") == 3 && h.compose->started("status shop"); }));
    test::drainEvents();
    EXPECT_EQ(h.compose->running(), 2);
    EXPECT_FALSE(afterEdit.isReady());
    second.open();
    ASSERT_TRUE(finish(afterEdit));
    ASSERT_TRUE(finish(page));
    EXPECT_EQ(h.compose->count("config shop"), 3);
    EXPECT_EQ(h.compose->mostAtOnce(), 2);
    EXPECT_EQ(h->stackModels().at(shop.id).services.size(), 1u);
    h.compose->release("status");
    ASSERT_TRUE(finish(refresh));
}

TEST(StackOperationsTest, AReadThatComposeDoesNotAnswerInTimeIsReported) {
    PluginHarness h({std::chrono::milliseconds(300), ComposeRunner::standardOutputLimit});
    h.play("{}", true);
    ASSERT_TRUE(finish(h->refreshStacks()));
    EXPECT_EQ(h->stackMessage(),
              "Some stacks could not be refreshed: shop: Compose did not answer within 0.3 "
              "seconds for shop, shop status: Compose did not answer within 0.3 seconds for shop");
    EXPECT_TRUE(h->stackModels().empty());
    ASSERT_TRUE(finish(h->refreshStackConfig(h.shop)));
    EXPECT_EQ(h->stackMessage(),
              "Could not parse shop: Compose did not answer within 0.3 seconds for shop");
}

} // namespace
} // namespace tidewell
