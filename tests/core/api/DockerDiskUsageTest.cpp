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

// podman's answer for a base, the hidden image a build left and two images built on it: every
// size holds the base, and what each shares with the others is counted once.
TEST(DockerDiskUsageTest, ImageStorageCountsWhatImagesShareOnce) {
    const std::string built = R"({"LayersSize":0,"Images":[
        {"Id":"base","Size":2131015,"SharedSize":2131015,"RepoTags":["latest"]},
        {"Id":"step","Size":2138280,"SharedSize":2138280,"RepoTags":["<none>"]},
        {"Id":"one","Size":2141337,"SharedSize":2138280,"RepoTags":["latest"]},
        {"Id":"one","Size":2141337,"SharedSize":2138280,"RepoTags":["again"]},
        {"Id":"two","Size":2141337,"SharedSize":2138280,"RepoTags":["latest"]}]})";
    EXPECT_EQ(readDiskUsage(built).imageStorageSize(), 2138280 + 2 * 3057);
    // A shared size that is not a count is left out; one above the image's size counts as all of
    // it; absurd sizes still stop at the largest count.
    EXPECT_EQ(readDiskUsage(
                  R"({"Images":[{"Id":"a","Size":10,"SharedSize":"x"},)"
                  R"({"Id":"b","Size":10,"SharedSize":-1},{"Id":"c","Size":10,"SharedSize":50}]})")
                  .imageStorageSize(),
              30);
    EXPECT_EQ(readDiskUsage(R"({"Images":[{"Id":"a","Size":9223372036854775000,"SharedSize":5},)"
                            R"({"Id":"b","Size":9000,"SharedSize":10}]})")
                  .imageStorageSize(),
              std::numeric_limits<std::int64_t>::max());
}

} // namespace
} // namespace tidewell
