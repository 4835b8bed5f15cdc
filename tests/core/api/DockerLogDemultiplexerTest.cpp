#include "core/api/DockerLogDemultiplexer.h"

#include "fakes/LogFrame.h"
#include "support/FixtureFile.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using testing::logFrame;

// Both overloads must agree on every input.
std::string decodeBoth(const std::string& bytes) {
    const std::string viewed = decodeLogs(std::string_view(bytes));
    std::string owned = bytes;
    EXPECT_EQ(decodeLogs(std::move(owned)), viewed);
    return viewed;
}

TEST(DockerLogDemultiplexerTest, JoinsThePayloadsOfBothStreamsInArrivalOrder) {
    EXPECT_EQ(decodeBoth(testing::readFixture("api/podman-logs-two-streams.bin")), "hi\nerr\n");
    EXPECT_EQ(decodeBoth(logFrame(1, "a") + logFrame(2, "") + logFrame(1, "b")), "ab");
    EXPECT_EQ(decodeBoth(logFrame(1, "x")), "x");
    EXPECT_EQ(decodeBoth(logFrame(1, "")), "");
    const std::string large(70000, 'z');
    EXPECT_EQ(decodeBoth(logFrame(2, large) + logFrame(1, "!")), large + "!");
}

TEST(DockerLogDemultiplexerTest, FallsBackToTheWholeDataAsTextWhenItIsNotFramed) {
    const std::string oneFrame = logFrame(1, "hello");
    const std::string cases[] = {
        "",
        "1234567",                      // shorter than a header
        "plain text from a terminal\n", // a header announcing far more than follows
        oneFrame.substr(0, oneFrame.size() - 1),
        oneFrame + "abc", // stray bytes that cannot form a header
    };
    for (const auto& bytes : cases) {
        EXPECT_EQ(decodeBoth(bytes), bytes) << bytes;
    }
}

TEST(DockerLogDemultiplexerTest, IllFormedUtf8IsReplacedEitherWay) {
    EXPECT_EQ(decodeBoth(logFrame(1, "a\xff") + logFrame(2, "\xc3\xa9")), "a\xEF\xBF\xBD\xC3\xA9");
    EXPECT_EQ(decodeBoth("no frame \xe2\x82"), "no frame \xEF\xBF\xBD");
    // A multi-byte character split between two frames is whole again once joined.
    EXPECT_EQ(decodeBoth(logFrame(1, "\xe2\x82") + logFrame(1, "\xac!")), "\xe2\x82\xac!");
    const std::string mixed = std::string(40, 'a') + "\xc3\xa9" + std::string(40, 'b') + "\xff";
    EXPECT_EQ(decodeBoth(logFrame(1, mixed)),
              std::string(40, 'a') + "\xc3\xa9" + std::string(40, 'b') + "\xEF\xBF\xBD");
}

TEST(DockerLogDemultiplexerTest, TextCutIntoFramesAnywhereIsJudgedAsAWhole) {
    // Long runs without ASCII, cut at every offset, valid or not: the in-place decoding checks
    // the text frame by frame and must agree with checking the joined text at once.
    const std::string valid = "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xd0\x96\xe4\xb8\xad";
    const std::string texts[] = {
        valid + valid + valid,
        valid + "\x80\x80\x80\x80\x80" + valid, // a run of continuation bytes too long
        valid + "\xe2\x82" + valid,             // a character cut short inside the run
        valid + "\xf0\x9f\x98",                 // cut short at the very end
        "\xed\xa0\x80" + valid,                 // an encoded surrogate
    };
    for (const std::string& text : texts) {
        for (std::size_t width = 1; width <= 5; ++width) {
            std::string framed;
            for (std::size_t at = 0; at < text.size(); at += width) {
                framed += logFrame(static_cast<char>(1 + at % 2), text.substr(at, width));
            }
            decodeBoth(framed);
        }
    }
}

} // namespace
} // namespace tidewell
