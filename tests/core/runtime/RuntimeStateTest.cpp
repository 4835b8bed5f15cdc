#include "core/runtime/RuntimeState.h"

#include "core/runtime/RuntimeStartupPlanner.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using Kind = RuntimeState::Kind;
const std::vector<UnroutableNetwork> twoNetworks = {{"bridge", "192.168.64.0/24"},
                                                    {"lab", "10.9.0.0/16"}};

TEST(RuntimeStateTest, ResolveAppliesTheFirstMatchingRule) {
    struct Case {
        const char* name;
        bool socketResponds, helperRunning, isStarting;
        std::optional<std::string> failure;
        std::vector<UnroutableNetwork> networks;
        std::optional<std::string> missingAppRoot, foreignBridge;
        RuntimeState expected;
    };
    const Case cases[] = {
        {"foreign bridge beats storage and routes", true, true, true, "boom", twoNetworks, "/gone",
         "/s.sock", RuntimeState::foreignBridge("/s.sock")},
        {"foreign bridge ignored while the socket is down",
         false,
         false,
         false,
         std::nullopt,
         {},
         std::nullopt,
         "/s.sock",
         RuntimeState::offline(RuntimeState::genericFailure)},
        {"missing root beats starting",
         false,
         true,
         true,
         "boom",
         {},
         "/gone",
         std::nullopt,
         RuntimeState::detached("/gone")},
        {"missing root while answering", true, false, false, std::nullopt, twoNetworks, "/gone",
         std::nullopt, RuntimeState::detached("/gone")},
        {"answering and routable",
         true,
         false,
         false,
         "boom",
         {},
         std::nullopt,
         std::nullopt,
         RuntimeState::running()},
        {"answering without routes", true, true, true, std::nullopt, twoNetworks, std::nullopt,
         std::nullopt, RuntimeState::degraded(twoNetworks)},
        {"helper child running", false, true, false, "boom", twoNetworks, std::nullopt,
         std::nullopt, RuntimeState::starting()},
        {"start under way",
         false,
         false,
         true,
         std::nullopt,
         {},
         std::nullopt,
         std::nullopt,
         RuntimeState::starting()},
        {"offline with its reason", false, false, false, "connect failed", twoNetworks,
         std::nullopt, std::nullopt, RuntimeState::offline("connect failed")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RuntimeState::resolve(c.socketResponds, c.helperRunning, c.isStarting, c.failure,
                                        c.networks, c.missingAppRoot, c.foreignBridge),
                  c.expected)
            << c.name;
    }
}

TEST(RuntimeStateTest, EveryCaseHasItsTitleSymbolAndRules) {
    struct Row {
        RuntimeState state;
        const char* title;
        const char* symbol;
        bool healthy, mutations, degraded;
    };
    const Row rows[] = {
        {RuntimeState::degraded(twoNetworks), "Runtime degraded", "exclamationmark.triangle.fill",
         true, true, true},
        {RuntimeState::detached("/r"), "Runtime storage is missing",
         "externaldrive.badge.questionmark", true, true, true},
        {RuntimeState::foreignBridge("/s"), "Another Docker bridge is in use",
         "exclamationmark.triangle.fill", true, false, true},
        {RuntimeState::offline("x"), "Runtime unavailable", "exclamationmark.triangle.fill", false,
         false, false},
        {RuntimeState(), "Runtime status unknown", "questionmark.circle", false, false, false},
        {RuntimeState::starting(), "Starting runtime\u2026", "arrow.triangle.2.circlepath", false,
         false, false},
        {RuntimeState::running(), "Runtime ready", "checkmark.circle.fill", true, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state.rendering());
        EXPECT_EQ(row.state.title(), row.title);
        EXPECT_EQ(row.state.symbol(), row.symbol);
        EXPECT_EQ(row.state.isHealthy(), row.healthy);
        EXPECT_EQ(row.state.allowsMutations(), row.mutations);
        EXPECT_EQ(row.state.isDegraded(), row.degraded);
    }
    EXPECT_EQ(RuntimeState().kind(), Kind::unknown);
}

TEST(RuntimeStateTest, DetailsAreTheFullSentences) {
    EXPECT_EQ(RuntimeState::degraded(twoNetworks).detail(),
              "No route to bridge (192.168.64.0/24), lab (10.9.0.0/16). Published ports still "
              "accept connections and then hang; restarting the containers will not fix it "
              "\u2014 restart the runtime.");
    EXPECT_EQ(RuntimeState::detached("/Users/me/store").detail(),
              "The runtime is storing into /Users/me/store, which no longer exists. Images, "
              "volumes and containers kept there cannot be found. Restart the runtime to move it "
              "back to the default location.");
    EXPECT_EQ(RuntimeState::foreignBridge("/home/me/.socktainer/container.sock").detail(),
              "Another Docker bridge holds /home/me/.socktainer/container.sock, so starting and "
              "stopping containers can hang. Stop it, then start the runtime again.");
    const auto offline =
        RuntimeState::resolve(false, false, false, std::nullopt, {}, std::nullopt, std::nullopt);
    EXPECT_EQ(offline.detail(), "Docker socket is not responding.");
    EXPECT_EQ(offline.reason(), "Docker socket is not responding.");
    EXPECT_EQ(RuntimeState::starting().detail(),
              "Waiting for the Docker socket to accept connections.");
    EXPECT_EQ(RuntimeState::running().detail(), std::nullopt);
    EXPECT_EQ(RuntimeState().detail(), std::nullopt);
}

TEST(RuntimeStateTest, EqualityComparesCaseAndPayload) {
    EXPECT_NE(RuntimeState::offline("a"), RuntimeState::offline("b"));
    EXPECT_NE(RuntimeState::detached("/a"), RuntimeState::foreignBridge("/a"));
    EXPECT_NE(RuntimeState::degraded(twoNetworks),
              RuntimeState::degraded({twoNetworks[1], twoNetworks[0]}));
    EXPECT_EQ(RuntimeState::detached("/a").appRoot(), "/a");
    EXPECT_EQ(RuntimeState::detached("/a").socketPath(), std::nullopt);
}

TEST(RuntimeStateTest, StartupPlannerTable) {
    using D = RuntimeStartupDecision;
    EXPECT_EQ(RuntimeStartupPlanner::decide(true, true, true), D::bridgeAlreadyRunning);
    EXPECT_EQ(RuntimeStartupPlanner::decide(false, true, false), D::foreignBridge);
    EXPECT_EQ(RuntimeStartupPlanner::decide(true, false, true), D::removeStaleSocket);
    EXPECT_EQ(RuntimeStartupPlanner::decide(false, false, true), D::startBridge);
}

} // namespace
} // namespace tidewell
