#include "core/api/ImageInUseError.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(ImageInUseErrorTest, TheEnginesReasonIsFollowedByEveryContainer) {
    const ImageInUseError error("image web is in use: image used by 1f23", {"db", "web-1"});
    EXPECT_EQ(error.message(),
              "image web is in use: image used by 1f23. Containers using it: db, web-1.");
    // A reason that is a sentence already keeps its one full stop.
    EXPECT_EQ(ImageInUseError("conflict.", {"db"}).message(), "conflict. Containers using it: db.");
    EXPECT_EQ(ImageInUseError("", {"db"}).message(), "Containers using it: db.");
}

} // namespace
} // namespace tidewell
