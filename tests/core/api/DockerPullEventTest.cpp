#include "core/api/DockerPullEvent.h"

#include "support/FixtureFile.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(DockerPullEventTest, DecodesEveryObjectOfTheStreamInOrder) {
    const auto events = DockerPullEvent::decodeStream(
        R"({"status":"Pulling fs layer","progressDetail":{},"id":"l1"})"
        "\r\n"
        R"({"status":"Downloading","progressDetail":{"current":5},"progress":"[=>  ]","id":"l1"})"
        "\r\n");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (DockerPullEvent{"l1", "Pulling fs layer", std::nullopt, std::nullopt}));
    EXPECT_EQ(events[1], (DockerPullEvent{"l1", "Downloading", "[=>  ]", std::nullopt}));
    EXPECT_EQ(DockerPullEvent::firstError(events), std::nullopt);
    EXPECT_TRUE(DockerPullEvent::decodeStream("").empty());
}

TEST(DockerPullEventTest, PiecesOfAnotherShapeAreSkipped) {
    const auto events =
        DockerPullEvent::decodeStream(R"({"status":"a"} {"status":5} {"id":["x"]} {"status":"b"})");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].status, "a");
    EXPECT_EQ(events[1].status, "b");
    EXPECT_EQ(DockerPullEvent::fromStreamObject("{\"status\":\"\xff\"}"), std::nullopt);
}

TEST(DockerPullEventTest, TheFirstErrorOfTheStreamIsTheFailure) {
    const auto offline =
        DockerPullEvent::decodeStream(testing::readFixture("api/podman-pull-offline.json"));
    ASSERT_EQ(offline.size(), 1u);
    EXPECT_NE(DockerPullEvent::firstError(offline)->find("no such host"), std::string::npos);

    const auto twoErrors = DockerPullEvent::decodeStream(
        R"({"status":"a"}{"status":"b"}{"error":"first"}{"error":"second"}{"status":"Done"})");
    EXPECT_EQ(DockerPullEvent::firstError(twoErrors), "first");
    // An empty error text is still a failure.
    EXPECT_EQ(DockerPullEvent::firstError(DockerPullEvent::decodeStream(R"({"error":""})")), "");
}

TEST(DockerPullEventTest, AFailureCarriedOnlyInErrorDetailIsAFailure) {
    const auto events = DockerPullEvent::decodeStream(
        testing::readFixture("api/docker-pull-error-detail-only.jsonl"));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(DockerPullEvent::firstError(events),
              "toomanyrequests: You have reached your pull rate limit.");
    // "error" wins when both are there; a malformed detail is ignored, not the whole event.
    EXPECT_EQ(
        DockerPullEvent::fromStreamObject(R"({"error":"short","errorDetail":{"message":"long"}})")
            ->error,
        "short");
    EXPECT_EQ(
        DockerPullEvent::fromStreamObject(R"({"status":"s","errorDetail":{"message":4}})")->error,
        std::nullopt);
    EXPECT_EQ(DockerPullEvent::fromStreamObject(R"({"status":"s","errorDetail":"x"})")->status,
              "s");
}

} // namespace
} // namespace tidewell
