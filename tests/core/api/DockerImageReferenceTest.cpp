#include "core/api/DockerImageReference.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(DockerImageReferenceTest, SplitsNameAndTag) {
    struct Case {
        const char* reference;
        const char* name;
        const char* tag;
    };
    const Case cases[] = {
        {"nginx", "nginx", "latest"},
        {"nginx:1.27", "nginx", "1.27"},
        {"library/nginx:1.27-alpine", "library/nginx", "1.27-alpine"},
        {"localhost:5000/app", "localhost:5000/app", "latest"},
        {"localhost:5000/app:2", "localhost:5000/app", "2"},
        {"app@sha256:abc", "app", "sha256:abc"},
        {"repo/app:1@sha256:abc", "repo/app:1", "sha256:abc"},
        {"nginx:", "nginx", ""},
        {"", "", "latest"},
        {" nginx ", " nginx ", "latest"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DockerImageReference::split(c.reference), (DockerImageReference{c.name, c.tag}))
            << c.reference;
    }
}

TEST(DockerImageReferenceTest, APullRefusesAnEmptyTagOrDigest) {
    EXPECT_EQ(DockerImageReference::forPull("nginx:1.27"), (DockerImageReference{"nginx", "1.27"}));
    EXPECT_EQ(DockerImageReference::forPull("nginx"), (DockerImageReference{"nginx", "latest"}));
    try {
        DockerImageReference::forPull("nginx:");
        FAIL() << "an empty tag was accepted";
    } catch (const DockerImageReferenceError& error) {
        EXPECT_EQ(error, DockerImageReferenceError::emptyTag("nginx:"));
        EXPECT_EQ(error.message(),
                  "Invalid image reference \"nginx:\": the tag after \":\" is empty.");
        EXPECT_EQ(error.rendering(), "emptyTag(nginx:)");
    }
    try {
        DockerImageReference::forPull("repo/app@");
        FAIL() << "an empty digest was accepted";
    } catch (const DockerImageReferenceError& error) {
        EXPECT_EQ(error.message(),
                  "Invalid image reference \"repo/app@\": the digest after \"@\" is empty.");
    }
}

} // namespace
} // namespace tidewell
