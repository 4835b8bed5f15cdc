#include "app/state/RuntimeViewModel.h"
#include "core/compose/ComposeProjectDiscovery.h"
#include "core/compose/ComposeRunner.h"
#include "core/runtime/ProcessRunner.h"
#include "core/support/AtomicFile.h"
#include "support/PrivateEngine.h"
#include "support/TemporaryDirectory.h"
#include "tests/app/support/ComposeEngineSteps.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/FakeClock.h"
#include "tests/app/support/FakeLoginAgent.h"
#include "tests/app/support/FakeUserDefaults.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tidewell {
namespace {

namespace fs = std::filesystem;

using test::TakenDownAtEnd;
using test::useDockerCompose;

bool finish(const QCoro::Task<>& task) {
    return test::runUntil([&] { return task.isReady(); }, 180000);
}

// The stacks list shows every Compose project an engine runs, so the test has an engine of its
// own: on the shared one it would see other tests' projects come and go.
struct EngineStacks {
    testing::PrivateEngine engine;
    testing::TemporaryDirectory home;
    WorkPools pools;
    test::FakeClock clock;
    test::FakeLoginAgent service;
    test::FakeUserDefaults defaults;
    std::unique_ptr<RuntimeViewModel> model;

    EngineStacks() {
        useDockerCompose(home / "docker");
        start();
    }

    void start() {
        RuntimeViewModel::Wiring wiring{
            engine.socketPath(), nullptr, &pools, &clock, &service, &defaults};
        wiring.stackRegistryURL = home / "data/stacks.json";
        model = std::make_unique<RuntimeViewModel>(std::move(wiring));
        model->setRuntimeState(RuntimeState::running());
    }

    RuntimeViewModel* operator->() { return model.get(); }
};

TEST(StackOperationsEngineTest, AStackFromCreationToTakingItDown) {
    EngineStacks h;
    const std::string name = "tw-stack-" + std::to_string(::getpid());
    const fs::path folder = h.home / "project";
    fs::create_directories(folder);

    ASSERT_TRUE(finish(h->createStack(name, folder)));
    ASSERT_EQ(h->stacks().size(), 1u) << h->stacksErrorMessage().value_or("");
    const ComposeStack stack = h->stacks().front();
    // The starter file is read back by Compose itself.
    EXPECT_EQ(h->stackMessage(), "Created " + name + " in project.");
    ASSERT_TRUE(h->stackModels().contains(stack.id));
    ASSERT_EQ(h->ports(stack, "webserver").size(), 1u);
    EXPECT_EQ(h->ports(stack, "webserver").front().hostPort, 3000);

    // Only the local image can be had here.
    writeFileAtomically(stack.fileURL, "services:\n"
                                       "  web:\n"
                                       "    image: localhost/busybox:latest\n"
                                       "    command: [\"sleep\", \"3600\"]\n"
                                       "    stop_grace_period: 1s\n");
    const TakenDownAtEnd takeDown{stack, h.engine.socketPath()};

    ASSERT_TRUE(finish(h->upStack(stack)));
    EXPECT_FALSE(h->stackMessage()->starts_with(name + " failed")) << *h->stackMessage();
    ASSERT_EQ(h->stackStatuses().at(stack.id).size(), 1u);
    EXPECT_EQ(h->stackStatuses().at(stack.id).front().name, "web");
    EXPECT_TRUE(h->stackStatuses().at(stack.id).front().isRunning);

    // Its container is found among the engine's and grouped under the registered stack.
    ASSERT_TRUE(finish(h->refreshContainers()));
    const auto& projects = h->discoveredProjects();
    const auto found = std::find_if(projects.begin(), projects.end(),
                                    [&](const auto& p) { return p.name == name; });
    ASSERT_NE(found, projects.end());
    EXPECT_EQ(found->services, std::vector<std::string>{"web"});
    const auto listed = ComposeProjectDiscovery::merge(h->stacks(), {*found});
    EXPECT_EQ(listed, h->stacks());

    ASSERT_TRUE(finish(h->restartStack(stack)));
    EXPECT_FALSE(h->stackMessage()->starts_with(name + " failed")) << *h->stackMessage();
    EXPECT_TRUE(h->stackStatuses().at(stack.id).front().isRunning);

    ASSERT_TRUE(finish(h->refreshStacks()));
    EXPECT_FALSE(h->stackMessage()) << *h->stackMessage();
    EXPECT_TRUE(h->stackModels().contains(stack.id));

    // Ports edited in the file, validated by Compose and read back.
    const auto port = *ComposePortMapping::parse("18080:80");
    ASSERT_TRUE(finish(h->addPort(port, "web", stack)));
    EXPECT_EQ(h->stackMessage(),
              "Added 18080:80 to web. Press Up to apply it to the running stack.");
    // Compose names the transport it reads ("18080:80/tcp").
    ASSERT_EQ(h->ports(stack, "web").size(), 1u);
    EXPECT_EQ(h->ports(stack, "web").front().hostPort, 18080);
    EXPECT_EQ(h->ports(stack, "web").front().containerPort, 80);
    ASSERT_TRUE(finish(h->removePort(port, "web", stack)));
    EXPECT_EQ(h->stackMessage(),
              "Removed 18080:80 from web. Press Up to apply it to the running stack.");
    EXPECT_TRUE(h->ports(stack, "web").empty());

    // An edit Compose refuses leaves the file as it was, byte for byte.
    const std::string before = readFile(stack.fileURL) + "bogus: true\n";
    writeFileAtomically(stack.fileURL, before);
    ASSERT_TRUE(finish(h->addPort(port, "web", stack)));
    EXPECT_TRUE(h->stackMessage()->starts_with("Compose rejected the edit: invalidComposeFile("))
        << *h->stackMessage();
    EXPECT_EQ(readFile(stack.fileURL), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 2); // no validation copy left
    writeFileAtomically(stack.fileURL, before.substr(0, before.size() - 12));

    // An up that fails half way (the second service's host port is taken) leaves the status as
    // it is now: one service runs, the other was created and never started.
    {
        const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(held, 0);
        struct Close {
            int fd;
            ~Close() { ::close(fd); }
        } closeHeld{held};
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(held, 1), 0);
        socklen_t length = sizeof address;
        ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
        const std::string port = std::to_string(ntohs(address.sin_port));
        writeFileAtomically(stack.fileURL, readFile(stack.fileURL) +
                                               "  blocked:\n"
                                               "    image: localhost/busybox:latest\n"
                                               "    command: [\"sleep\", \"3600\"]\n"
                                               "    stop_grace_period: 1s\n"
                                               "    ports:\n"
                                               "      - \"127.0.0.1:" +
                                               port + ":80\"\n");
        ASSERT_TRUE(finish(h->upStack(stack)));
        EXPECT_TRUE(h->stackMessage()->starts_with(name + " failed: ")) << *h->stackMessage();
        std::map<std::string, bool> running;
        for (const auto& status : h->stackStatuses().at(stack.id)) {
            running[status.name] = status.isRunning;
        }
        EXPECT_EQ(running, (std::map<std::string, bool>{{"blocked", false}, {"web", true}}));
    }

    ASSERT_TRUE(finish(h->downStack(stack, false)));
    EXPECT_EQ(h->stackMessage()->find(name + " failed"), std::string::npos) << *h->stackMessage();
    EXPECT_TRUE(h->stackStatuses().at(stack.id).empty());
    ASSERT_TRUE(finish(h->refreshContainers()));
    for (const auto& project : h->discoveredProjects()) {
        EXPECT_NE(project.name, name);
    }

    // The registry outlives the model.
    h.start();
    h->loadStacks();
    EXPECT_EQ(h->stacks(), std::vector<ComposeStack>{stack});
    EXPECT_FALSE(h->stacksErrorMessage());
}

// Compose lists a project's files in one label, joined with commas, so a folder whose name holds
// one reads back from the containers as two paths. The stack the program brought up is still the
// one stack listed for its project, and refreshing it is clean.
TEST(StackOperationsEngineTest, AStackInAFolderWithACommaIsListedOnce) {
    EngineStacks h;
    const fs::path folder = h.home / "Shop, v2 — ünï";
    fs::create_directories(folder);
    writeFileAtomically(folder / "compose.yaml", "services:\n"
                                                 "  web:\n"
                                                 "    image: localhost/busybox:latest\n"
                                                 "    command: [\"sleep\", \"3600\"]\n"
                                                 "    stop_grace_period: 1s\n"
                                                 "  worker:\n"
                                                 "    image: localhost/busybox:latest\n"
                                                 "    command: [\"sleep\", \"3600\"]\n"
                                                 "    stop_grace_period: 1s\n");
    ASSERT_TRUE(finish(h->addStack(folder / "compose.yaml")));
    ASSERT_EQ(h->stacks().size(), 1u);
    const ComposeStack stack = h->stacks().front();
    const TakenDownAtEnd takeDown{stack, h.engine.socketPath()};

    ASSERT_TRUE(finish(h->upStack(stack)));
    EXPECT_FALSE(h->stackMessage()->starts_with(stack.name + " failed")) << *h->stackMessage();
    ASSERT_TRUE(finish(h->refreshContainers()));
    ASSERT_EQ(h->discoveredProjects().size(), 1u);
    const auto listed = ComposeProjectDiscovery::merge(h->stacks(), h->discoveredProjects());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().id, stack.id);

    ASSERT_TRUE(finish(h->refreshStacks()));
    EXPECT_FALSE(h->stackMessage()) << *h->stackMessage();
    EXPECT_EQ(h->stackStatuses().size(), 1u);
    EXPECT_EQ(h->stackStatuses().at(stack.id).size(), 2u);
}

} // namespace
} // namespace tidewell
