#include "core/api/DockerPruneResult.h"

#include "support/FixtureFile.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

DockerPruneResult readPruneResult(const std::string& text) {
    return DockerPruneResult::fromJson(json::parse(text));
}

TEST(DockerPruneResultTest, ReadsTheEnginesPruneAnswers) {
    EXPECT_EQ(readPruneResult(testing::readFixture("api/podman-prune-containers.json")),
              (DockerPruneResult{
                  12, {"dab2ab5cb99fb1ddf08ba21e9a235ca3ebedb311fb7a235e735dbe341a479dba"}}));
    EXPECT_EQ(readPruneResult(testing::readFixture("api/podman-prune-volumes.json")),
              (DockerPruneResult{0, {"fixvol"}}));
}

TEST(DockerPruneResultTest, TheFirstListPresentWinsAndListsAreNeverMerged) {
    struct Case {
        const char* json;
        DockerPruneResult expected;
    };
    const Case cases[] = {
        {R"({"ImagesDeleted":[{"Untagged":"a:1"},{"Deleted":"sha256:b"},{}]})",
         {0, {"a:1", "sha256:b"}}},
        {R"({"ImagesDeleted":[{"Untagged":"a:1","Deleted":"sha256:a"}],"SpaceReclaimed":5})",
         {5, {"sha256:a"}}},
        {R"({"ContainersDeleted":null,"VolumesDeleted":["vol1"]})", {0, {"vol1"}}},
        {R"({"ContainersDeleted":[],"VolumesDeleted":["vol1"]})", {0, {}}},
        {R"({"VolumesDeleted":["v"],"ImagesDeleted":[{"Deleted":"i"}]})", {0, {"v"}}},
        {R"({})", {0, {}}},
        {R"({"ImagesDeleted":null,"SpaceReclaimed":null})", {0, {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readPruneResult(c.json), c.expected) << c.json;
    }
}

TEST(DockerPruneResultTest, AWronglyTypedMemberFailsTheAnswer) {
    for (const char* bad :
         {R"({"SpaceReclaimed":"12"})", R"({"SpaceReclaimed":1.5})",
          R"({"ContainersDeleted":"abc"})", R"({"ContainersDeleted":[1]})",
          R"({"ContainersDeleted":["a"],"VolumesDeleted":{}})",
          R"({"ImagesDeleted":[{"Deleted":3}]})", R"({"ImagesDeleted":["x"]})", R"([])"}) {
        EXPECT_THROW(readPruneResult(bad), json::JsonDecodeError) << bad;
    }
}

} // namespace
} // namespace tidewell
