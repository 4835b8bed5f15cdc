#include "core/support/Text.h"

#include <gtest/gtest.h>

namespace tidewell::text {
namespace {

TEST(TextTest, LossyDecodingReplacesEachIllFormedSubpart) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        // A truncated three-byte sequence is one replacement, not two.
        {"x\xE2\x82", "x\xEF\xBF\xBD"},
        // Surrogates and overlongs are ill-formed.
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeUtf8Lossy(c.input), c.expected) << c.input;
        EXPECT_EQ(isValidUtf8(c.input), c.input == c.expected) << c.input;
    }
}

TEST(TextTest, TrimmingDistinguishesWhitespaceFromLineBreaks) {
    // U+00A0 and U+3000 are space separators; U+2028 is a line separator.
    const std::string text = "\t\xC2\xA0 value \xE3\x80\x80";
    EXPECT_EQ(trimWhitespace(text), "value");
    EXPECT_EQ(trimWhitespace("\n value \n"), "\n value \n");
    EXPECT_EQ(trimWhitespaceAndNewlines("\r\n\xE2\x80\xA8 value\t\n"), "value");
    EXPECT_EQ(trimWhitespaceAndNewlines(" \n "), "");
    EXPECT_EQ(trimWhitespaceAndNewlines("a b"), "a b");
}

TEST(TextTest, SplitLinesBreaksAtEveryNewlineCharacterAndDropsEmptyLines) {
    const std::string text = "a\nb\rc\r\nd\x0B"
                             "e\x0C"
                             "f\xC2\x85g\xE2\x80\xA8h\xE2\x80\xA9i\n\n";
    const std::vector<std::string> expected = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    EXPECT_EQ(splitLines(text), expected);
    EXPECT_TRUE(splitLines("\n\r\n").empty());
}

TEST(TextTest, CharacterCountCountsGraphemeClusters) {
    EXPECT_EQ(characterCount(""), 0u);
    EXPECT_EQ(characterCount("abc"), 3u);
    EXPECT_EQ(characterCount("\r\n"), 1u);
    // e + combining acute, a flag made of two regional indicators, a family emoji sequence.
    EXPECT_EQ(characterCount("e\xCC\x81"), 1u);
    EXPECT_EQ(characterCount("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"), 1u);
    EXPECT_EQ(
        characterCount("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"),
        1u);
}

TEST(TextTest, LowercasingIsUnicodeAware) {
    EXPECT_EQ(lowercased("Api-Version"), "api-version");
    EXPECT_EQ(lowercased("\xC3\x84RGER"), "\xC3\xA4rger");
}

TEST(TextTest, ParseIntegerTakesOneSignAndDigitsOnlyAndRefusesOverflow) {
    struct Case {
        const char* text;
        int radix;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"42", 10, 42},
        {"+7", 10, 7},
        {"-9223372036854775808", 10, INT64_MIN},
        {"9223372036854775807", 10, INT64_MAX},
        {"9223372036854775808", 10, std::nullopt},
        {"1A", 16, 26},
        {"ff", 16, 255},
        {"1g", 16, std::nullopt},
        {"", 10, std::nullopt},
        {"-", 10, std::nullopt},
        {" 1", 10, std::nullopt},
        {"1 ", 10, std::nullopt},
        {"+-1", 10, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseInteger(c.text, c.radix), c.expected) << c.text;
    }
}

} // namespace
} // namespace tidewell::text
