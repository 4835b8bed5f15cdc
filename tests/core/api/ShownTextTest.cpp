#include "core/api/ShownText.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using ShownText::Keep;
using ShownText::Limits;

// A file is read from its top: its first lines are kept, the rest is named in the note.
TEST(ShownTextTest, AFileKeepsItsFirstLines) {
    struct Case {
        std::string text;
        Limits limits;
        std::string shown;
    };
    const Case cases[] = {
        {"", {}, ""},
        {"a\nb\r\n\nno newline at the end", {}, "a\nb\r\n\nno newline at the end"},
        {"line one\nline two\nline three\n",
         {18, 100},
         "[Only the first 18 bytes of the file are shown.]\nline one\nline two\n"},
        // The first line always is, however long.
        {"abcdef\nx", {4, 100}, "[Only the first 4 bytes of the file are shown.]\nabcdef\n"},
        {"aaaaaaaaaaaa\nbb\ncccccccccccc\n",
         {40, 8},
         "[Only the first 40 bytes of the file are shown. 1 line longer than 8 bytes is cut "
         "short.]\naaaaaaaa\u2026 [line cut: 12 B in all]\nbb\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownText::bounded(c.text, Keep::first, "the file", c.limits), c.shown) << c.text;
    }

    // A compose file of one 15 MiB line, and one of 15 MiB of 80-character lines.
    const std::string oneLine(15 * 1024 * 1024, 'x');
    EXPECT_EQ(ShownText::bounded(oneLine, Keep::first, "the file"),
              "[1 line longer than 16 KiB is cut short.]\n" + std::string(16 * 1024, 'x') +
                  "\u2026 [line cut: 15.7 MB in all]");
    std::string lines;
    while (lines.size() < 15 * 1024 * 1024) {
        lines += std::string(79, 'y') + "\n";
    }
    const std::string shown = ShownText::bounded(lines, Keep::first, "the file");
    const std::string note = "[Only the first 2 MiB of the file are shown.]\n";
    EXPECT_EQ(shown.substr(0, note.size()), note);
    EXPECT_LE(shown.size(), note.size() + 2 * 1024 * 1024);
    EXPECT_GT(shown.size(), note.size() + 2 * 1024 * 1024 - 80);
}

TEST(ShownTextTest, AMessageKeepsItsStartAndSaysHowLongItWas) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Some stacks could not be refreshed: web", "Some stacks could not be refreshed: web"},
        {std::string(4096, 'e'), std::string(4096, 'e')},
        {std::string(4097, 'e'), std::string(4096, 'e') + "\u2026 [message cut: 4.1 kB in all]"},
        // Never half a character.
        {std::string(4095, 'e') + "\u00e9\u00e9",
         std::string(4095, 'e') + "\u2026 [message cut: 4.1 kB in all]"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(ShownText::message(text), shown) << text.size();
    }
    const std::string error = "Some stacks could not be refreshed: " + std::string(3000000, 'z');
    EXPECT_EQ(ShownText::message(error),
              error.substr(0, 4096) + "\u2026 [message cut: 3.0 MB in all]");
}

} // namespace
} // namespace tidewell
