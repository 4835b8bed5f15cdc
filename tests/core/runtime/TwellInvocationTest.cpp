#include "core/runtime/TwellInvocation.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using Words = std::vector<std::string>;

struct Expected {
    std::string command;
    Words positional = {}, trailing = {}, passthrough = {};
    std::map<std::string, std::string> options = {};
    std::set<std::string> flags = {};
};

TEST(TwellInvocationTest, ParsesArgumentLists) {
    const std::pair<Words, Expected> cases[] = {
        {{}, {"doctor"}},
        {{"logs", "-f", "--tail", "50", "web"},
         {"logs", {"web"}, {}, {"-f", "--tail", "50", "web"}, {{"tail", "50"}}, {"force"}}},
        {{"--socket", "/tmp/d.sock", "ps", "-a"},
         {"ps", {}, {}, {"-a"}, {{"socket", "/tmp/d.sock"}}, {"all"}}},
        {{"ps", "--socket", "/tmp/d.sock"}, {"ps", {}, {}, {}, {{"socket", "/tmp/d.sock"}}}},
        {{"run", "--", "-x", "y"}, {"run", {}, {"-x", "y"}, {"-x", "y"}}},
        {{"--", "x"}, {"doctor", {}, {"x"}, {"x"}}},
        {{"logs", "--tail"}, {"logs", {}, {}, {"--tail"}, {}, {"tail"}}},
        {{"--tail", "--", "x"}, {"x", {}, {}, {}, {{"tail", "--"}}}},
        {{"--name=value"}, {"doctor", {}, {}, {}, {}, {"name=value"}}},
        {{"-", "a"}, {"-", {"a"}, {}, {"a"}}},
        {{"---"}, {"doctor", {}, {}, {}, {}, {""}}},
        {{"-h", "ps", "--help", "-tail", "1", "--tail", "2"},
         {"ps", {}, {}, {"--help", "-tail", "1", "--tail", "2"}, {{"tail", "2"}}, {"help"}}},
        {{"ps", "--tail", "-a", "--", "z"},
         {"ps", {}, {"z"}, {"--tail", "-a", "z"}, {{"tail", "-a"}}}},
    };
    for (const auto& [arguments, expected] : cases) {
        const TwellInvocation parsed(arguments);
        std::string shown;
        for (const auto& word : arguments) {
            shown += word + ",";
        }
        SCOPED_TRACE(shown);
        EXPECT_EQ(parsed.command, expected.command);
        EXPECT_EQ(parsed.positional, expected.positional);
        EXPECT_EQ(parsed.trailing, expected.trailing);
        EXPECT_EQ(parsed.passthrough, expected.passthrough);
        EXPECT_EQ(parsed.options, expected.options);
        EXPECT_EQ(parsed.flags, expected.flags);
    }
}

TEST(TwellInvocationTest, Accessors) {
    const TwellInvocation parsed({"--socket", "/tmp/d.sock", "logs", "-a", "--tail", "50"});
    EXPECT_EQ(parsed.socketPath(), "/tmp/d.sock");
    EXPECT_TRUE(parsed.isSet("all"));
    EXPECT_FALSE(parsed.isSet("a"));
    EXPECT_EQ(parsed.value("tail"), "50");
    EXPECT_EQ(parsed.value("missing"), std::nullopt);
    EXPECT_EQ(TwellInvocation({}).socketPath(), std::nullopt);
    EXPECT_EQ(TwellInvocation({"a", "b"}), TwellInvocation({"a", "b"}));
    EXPECT_NE(TwellInvocation({"a", "b"}), TwellInvocation({"a", "-b"}));
}

TEST(TwellInvocationTest, IntValueAcceptsOnlyWholeDecimalNumbers) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"50", 50},
        {"+7", 7},
        {"-3", -3},
        {"007", 7},
        {"9223372036854775807", 9223372036854775807LL},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"12a", std::nullopt},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"1.5", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"\xd9\xa3", std::nullopt},
    };
    for (const auto& [text, number] : cases) {
        EXPECT_EQ(TwellInvocation({"logs", "--tail", text}).intValue("tail"), number) << text;
    }
    EXPECT_EQ(TwellInvocation({"logs"}).intValue("tail"), std::nullopt);
}

} // namespace
} // namespace tidewell
