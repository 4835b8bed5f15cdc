#include "core/api/DockerDiskUsage.h"

#include "support/FixtureFile.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

DockerDiskUsage readDiskUsage(const std::string& text) {
    return DockerDiskUsage::fromJson(json::parse(text));
}

TEST(DockerDiskUsageTest, ReadsTheEnginesDiskUsage) {
    const auto usage = readDiskUsage(testing::readFixture("api/podman-system-df.json"));
    EXPECT_EQ(usage.layersSize, 0);
    ASSERT_EQ(usage.images.size(), 1u);
    ASSERT_EQ(usage.containers.size(), 1u);
    EXPECT_EQ(usage.containers[0].name(), "optimistic_merkle");
    ASSERT_EQ(usage.volumes.size(), 1u);
    EXPECT_EQ(usage.volumes[0].name, "fixvol");
}

TEST(DockerDiskUsageTest, AbsentOrNullListsAreEmptyAndOneBadElementFailsTheAnswer) {
    const auto sizeOnly = readDiskUsage(R"({"LayersSize":1024})");
    EXPECT_EQ(sizeOnly.layersSize, 1024);
    EXPECT_TRUE(sizeOnly.images.empty() && sizeOnly.containers.empty() && sizeOnly.volumes.empty());
    EXPECT_EQ(readDiskUsage(R"({"Images":null,"Containers":null,"Volumes":null})"),
              DockerDiskUsage{});
    EXPECT_EQ(readDiskUsage("{}"), DockerDiskUsage{});

    for (const char* bad : {R"({"Volumes":[{"Name":"a"},{"Driver":"local"}]})",
                            R"({"Containers":[{"Names":["/x"]}]})", R"({"Images":{}})",
                            R"({"LayersSize":"1k"})", R"([])"}) {
        EXPECT_THROW(readDiskUsage(bad), json::JsonDecodeError) << bad;
    }
}

} // namespace
} // namespace tidewell
