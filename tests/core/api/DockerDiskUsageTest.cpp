#include "core/api/DockerDiskUsage.h"

#include "support/FixtureFile.h"

#include <gtest/gtest.h>
#include <limits>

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

// podman reports no layer size and lists an image once per tag.
TEST(DockerDiskUsageTest, ImageStorageIsTheLayerSizeOrElseEachImageOnce) {
    const std::string image1 = R"({"Id":"a","Size":2100000,"RepoTags":["one"]})";
    const std::string image1Again = R"({"Id":"a","Size":2100000,"RepoTags":["two"]})";
    const std::string image2 = R"({"Id":"b","Size":900000})";
    const std::string unsized = R"({"Id":"c"})";
    const std::string huge = R"({"Id":"d","Size":9223372036854775000})";
    struct Case {
        std::string json;
        std::optional<std::int64_t> expected;
    };
    const std::vector<Case> cases{
        {R"({"LayersSize":5000,"Images":[)" + image1 + "]}", 5000},
        {R"({"LayersSize":0,"Images":[)" + image1 + "," + image1Again + "," + image2 + "]}",
         3000000},
        {R"({"Images":[)" + image1 + "," + unsized + "]}", 2100000},
        {R"({"LayersSize":-1,"Images":[)" + image2 + "]}", 900000},
        {R"({"LayersSize":0,"Images":[)" + unsized + "]}", 0},
        {R"({"LayersSize":0,"Images":[)" + huge + "," + image1 + "]}",
         std::numeric_limits<std::int64_t>::max()},
        {R"({"LayersSize":0})", 0},
        {"{}", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readDiskUsage(c.json).imageStorageSize(), c.expected) << c.json;
    }
    EXPECT_EQ(readDiskUsage(testing::readFixture("api/podman-system-df.json")).imageStorageSize(),
              2131015);
}

} // namespace
} // namespace tidewell
