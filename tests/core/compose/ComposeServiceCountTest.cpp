#include "core/compose/ComposeProjectModel.h"
#include "core/compose/ComposeRunner.h"
#include "core/compose/ComposeServiceStatus.h"
#include "core/support/AtomicFile.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

std::string savedComposeOutput(const std::string& name) {
    return readFile(std::string(TIDEWELL_FIXTURES_DIR) + "/compose/outputs/" + name);
}

ComposeServiceStatus serviceStatus(std::string name, bool running) {
    ComposeServiceStatus status;
    status.name = std::move(name);
    status.state = running ? "running" : "exited";
    status.isRunning = running;
    return status;
}

ComposeProjectModel configuredServices(const std::vector<std::string>& names) {
    ComposeProjectModel model;
    for (const auto& name : names) {
        model.services.push_back(ComposeService{name, std::nullopt, std::nullopt, {}, {}});
    }
    return model;
}

// What Compose printed for a project of three services of which only one could be created (the
// other two name images the engine does not have): `ps` lists the one container alone.
TEST(ComposeServiceCountTest, ServicesWithoutAContainerCountAsNotRunning) {
    const auto statuses = ComposeRunner::parseStatus(savedComposeOutput("ps-one-of-three.txt"));
    const auto config =
        ComposeProjectModel::parse(savedComposeOutput("config-one-of-three.json"), "three");
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(ComposeServiceCount::of(statuses, &config), (ComposeServiceCount{1, 3}));
    // Without the configuration only what `ps` listed can be counted.
    EXPECT_EQ(ComposeServiceCount::of(statuses, nullptr), (ComposeServiceCount{1, 1}));

    // Every service with its container: the configuration adds nothing.
    const auto shop = ComposeProjectModel::parse(savedComposeOutput("config.json"), "shop");
    EXPECT_EQ(ComposeServiceCount::of(
                  ComposeRunner::parseStatus(savedComposeOutput("ps-lines.txt")), &shop),
              (ComposeServiceCount{1, 2}));
    EXPECT_EQ(ComposeServiceCount::of(
                  ComposeRunner::parseStatus(savedComposeOutput("ps-array.json")), &shop),
              (ComposeServiceCount{2, 2}));
}

TEST(ComposeServiceCountTest, ContainersAreCountedAsListed) {
    const auto config = configuredServices({"db", "web"});
    const struct {
        std::vector<ComposeServiceStatus> statuses;
        ComposeServiceCount expected;
    } cases[] = {
        // Two containers of one service count as two; the service without one adds one.
        {{serviceStatus("web", true), serviceStatus("web", true)}, {2, 3}},
        // A container of a service the file no longer names still counts.
        {{serviceStatus("web", true), serviceStatus("db", false), serviceStatus("old", true)},
         {2, 3}},
        // Names are compared exactly.
        {{serviceStatus("Web", true)}, {1, 3}},
        {{}, {0, 2}},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(ComposeServiceCount::of(each.statuses, &config), each.expected)
            << each.statuses.size() << " statuses";
    }
    EXPECT_EQ(ComposeServiceCount::of({}, nullptr), (ComposeServiceCount{0, 0}));
}

} // namespace
} // namespace tidewell
