#include "app/state/DiagnosticCadence.h"
#include "app/state/DockerContextPreferenceSequencer.h"
#include "app/state/DockerContextRefreshSequencer.h"
#include "tests/app/support/ModelHarness.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using namespace std::chrono_literals;
using test::SignalCount;

TEST(DiagnosticCadenceTest, RunsAtMostOncePerInterval) {
    const DiagnosticCadence::Instant start{1000s};
    DiagnosticCadence cadence;
    EXPECT_TRUE(cadence.shouldRun(start)) << "never run";
    EXPECT_EQ(cadence.lastRun, start);

    EXPECT_FALSE(cadence.shouldRun(start + 29900ms));
    EXPECT_EQ(cadence.lastRun, start) << "a refused run leaves the last run alone";

    EXPECT_TRUE(cadence.shouldRun(start + 30s)) << "exactly one interval later is allowed";
    EXPECT_EQ(cadence.lastRun, start + 30s);
    EXPECT_FALSE(cadence.shouldRun(start + 59s));
}

// Plays the apply loop over the sequencer: `during` holds the requests that arrive while each
// apply runs; the answer is the states applied, in order.
std::vector<bool> applyLoop(DockerContextPreferenceSequencer& sequencer, bool first,
                            std::vector<std::vector<bool>> during) {
    std::vector<bool> applied;
    if (!sequencer.request(first)) {
        return applied;
    }
    std::optional<bool> state = first;
    while (state) {
        applied.push_back(*state);
        if (applied.size() <= during.size()) {
            for (bool request : during[applied.size() - 1]) {
                EXPECT_FALSE(sequencer.request(request)) << "a loop is already running";
            }
        }
        state = sequencer.next(*state);
    }
    EXPECT_FALSE(sequencer.isApplying);
    return applied;
}

TEST(DockerContextPreferenceSequencerTest, TheNewestRequestWinsAndAppliesRunOneAtATime) {
    {
        DockerContextPreferenceSequencer sequencer;
        EXPECT_EQ(applyLoop(sequencer, true, {{false, true}}), std::vector<bool>{true})
            << "off and on again during the install: nothing more runs";
        EXPECT_EQ(sequencer.desiredState, true);
    }
    {
        DockerContextPreferenceSequencer sequencer;
        EXPECT_EQ(applyLoop(sequencer, true, {{false}}), (std::vector<bool>{true, false}))
            << "on then off during the install: one removal follows";
    }
    {
        DockerContextPreferenceSequencer sequencer;
        EXPECT_EQ(applyLoop(sequencer, true, {{false}, {true}}),
                  (std::vector<bool>{true, false, true}));
    }
}

TEST(DockerContextRefreshSequencerTest, OnlyTheNewestGenerationMayStore) {
    DockerContextRefreshSequencer sequencer;
    EXPECT_EQ(sequencer.latestGeneration, 0u);
    const auto older = sequencer.begin();
    const auto newer = sequencer.begin();
    EXPECT_FALSE(sequencer.isLatest(older)) << "an older refresh finishing last changes nothing";
    EXPECT_TRUE(sequencer.isLatest(newer));
}

TEST(RuntimeViewModelSupervisionTest, StartsIdleAndSignalsOnlyRealChanges) {
    test::ModelHarness model;
    EXPECT_EQ(model->appRootCadence().interval, 30s);
    EXPECT_FALSE(model->appRootCadence().lastRun);
    EXPECT_EQ(model->bridgeOwnerCadence(), model->appRootCadence());
    EXPECT_EQ(model->dockerContextPreferenceSequencer(), DockerContextPreferenceSequencer{});
    EXPECT_EQ(model->dockerContextRefreshSequencer().latestGeneration, 0u);
    EXPECT_EQ(&model->service(), &model.service);
    EXPECT_EQ(model->dockerContextTakeoverPreference().key(), "com.tidewell.dockerContextTakeover");
    EXPECT_FALSE(model->dockerContextTakeoverPreference().isConfigured());

    // The cadences have no equality for observers: storing an equal one announces it too.
    SignalCount cadence(model.model.get(), &RuntimeViewModel::appRootCadenceChanged);
    SignalCount ownerCadence(model.model.get(), &RuntimeViewModel::bridgeOwnerCadenceChanged);
    auto stamped = model->appRootCadence();
    ASSERT_TRUE(stamped.shouldRun(DiagnosticCadence::Instant{5s}));
    model->setAppRootCadence(stamped);
    model->setAppRootCadence(stamped);
    EXPECT_EQ(cadence(), 2);
    model->setBridgeOwnerCadence(model->bridgeOwnerCadence());
    EXPECT_EQ(ownerCadence(), 1);

    SignalCount generations(model.model.get(),
                            &RuntimeViewModel::dockerContextRefreshSequencerChanged);
    auto refresh = model->dockerContextRefreshSequencer();
    refresh.begin();
    model->setDockerContextRefreshSequencer(refresh);
    model->setDockerContextRefreshSequencer(refresh);
    EXPECT_EQ(generations(), 1);
}

TEST(RuntimeViewModelSupervisionTest, TheTakeoverPreferenceReadsTheStoredChoice) {
    test::FakeLoginAgent service;
    test::FakeUserDefaults defaults;
    defaults.values["com.tidewell.dockerContextTakeover"] = true;
    WorkPools pools;
    test::FakeClock clock;
    RuntimeViewModel model(RuntimeViewModel::Wiring{"/tmp/tidewell-test/container.sock", nullptr,
                                                    &pools, &clock, &service, &defaults});
    EXPECT_TRUE(model.dockerContextTakeoverPreference().isEnabled());
    EXPECT_TRUE(model.dockerContextTakeoverPreference().isConfigured());
}

} // namespace
} // namespace tidewell
