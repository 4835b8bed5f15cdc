#include "core/api/DockerVolumeSummary.h"

#include "support/FixtureFile.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using json::Json;

TEST(DockerVolumeSummaryTest, ReadsTheEnginesVolumeList) {
    const Json answer = json::parse(testing::readFixture("api/podman-volumes.json"));
    const auto volumes =
        json::decodeArray(answer.at("Volumes"), DockerVolumeSummary::fromJson, "Volumes");
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].name, "fixvol");
    EXPECT_EQ(volumes[0].id(), "fixvol");
    EXPECT_EQ(volumes[0].driver, "local");
    EXPECT_EQ(volumes[0].createdAt, "2026-12-16T11:26:26Z");
    EXPECT_TRUE(volumes[0].mountpoint.has_value());
}

TEST(DockerVolumeSummaryTest, OnlyTheNameIsRequiredAndTypesAreStrict) {
    const auto bare = DockerVolumeSummary::fromJson(json::parse(R"({"Name":"data"})"));
    EXPECT_EQ(bare, (DockerVolumeSummary{"data", std::nullopt, std::nullopt, std::nullopt}));
    const auto nulls = DockerVolumeSummary::fromJson(
        json::parse(R"({"Name":"data","Driver":null,"Mountpoint":null})"));
    EXPECT_EQ(nulls, bare);

    for (const char* bad : {R"({"Driver":"local"})", R"({"Name":null})", R"({"Name":7})",
                            R"({"Name":"x","CreatedAt":12})", R"(["Name"])"}) {
        EXPECT_THROW(DockerVolumeSummary::fromJson(json::parse(bad)), json::JsonDecodeError) << bad;
    }
}

TEST(DockerVolumeSummaryTest, WritesItsKeysAndLeavesAbsentFieldsOut) {
    const DockerVolumeSummary volume{"v", "local", std::nullopt, "today"};
    EXPECT_EQ(volume.toJson(), json::parse(R"({"Name":"v","Driver":"local","CreatedAt":"today"})"));
    EXPECT_EQ(DockerVolumeSummary::fromJson(volume.toJson()), volume);
}

} // namespace
} // namespace tidewell
