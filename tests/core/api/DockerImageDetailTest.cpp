#include "core/api/DockerImageDetail.h"

#include "support/FixtureFile.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

DockerImageDetail readImageDetail(const std::string& text) {
    return DockerImageDetail::fromJson(json::parse(text));
}

TEST(DockerImageDetailTest, ReadsArchitectureAndOperatingSystem) {
    EXPECT_EQ(readImageDetail(testing::readFixture("api/podman-image-inspect.json")),
              (DockerImageDetail{"amd64", "linux"}));
    EXPECT_EQ(readImageDetail(R"({"Architecture":"arm64","Os":"linux"})"),
              (DockerImageDetail{"arm64", "linux"}));
    EXPECT_EQ(readImageDetail("{}"), (DockerImageDetail{}));
}

TEST(DockerImageDetailTest, AnswersOfAnotherShapeFail) {
    for (const char* bad : {"[]", "\"x\"", R"({"Architecture":64})", R"({"Os":["linux"]})"}) {
        EXPECT_THROW(readImageDetail(bad), json::JsonDecodeError) << bad;
    }
}

} // namespace
} // namespace tidewell
