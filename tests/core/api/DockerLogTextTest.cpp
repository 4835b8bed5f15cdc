#include "core/api/DockerLogText.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using Limits = DockerLogText::Limits;

TEST(DockerLogTextTest, KeepsWhatAViewLaysOutAtOnceAndSaysWhatWasLeftOut) {
    struct Case {
        std::string text;
        Limits limits;
        std::string shown;
    };
    const Case cases[] = {
        {"", {}, ""},
        {"a\nb\r\n\nno newline at the end", {}, "a\nb\r\n\nno newline at the end"},
        // A long line keeps its start, up to a character that fits whole.
        {"0123456789ABC\nok\n",
         {1000, 8},
         "[1 line longer than 8 bytes is cut short.]\n01234567\u2026 [line cut: 13 B in "
         "all]\nok\n"},
        {"\u00e9\u00e9\u00e9\u00e9\u00e9",
         {1000, 5},
         "[1 line longer than 5 bytes is cut short.]\n"
         "\u00e9\u00e9\u2026 [line cut: 10 B in all]"},
        {"123456789\n123456789\n12345678\n",
         {1000, 8},
         "[2 lines longer than 8 bytes are cut short.]\n12345678\u2026 [line cut: 9 B in all]\n"
         "12345678\u2026 [line cut: 9 B in all]\n12345678\n"},
        // Only whole lines of the most recent output are kept; the last one always is.
        {"line one\nline two\nline three\n",
         {12, 100},
         "[Only the last 12 bytes of the log are shown.]\nline three\n"},
        {"x\nabcdef", {4, 100}, "[Only the last 4 bytes of the log are shown.]\nabcdef"},
        {"aaaaaaaaaaaa\nbb\ncccccccccccc\n",
         {30, 8},
         "[Only the last 30 bytes of the log are shown. 1 line longer than 8 bytes is cut "
         "short.]\ncccccccc\u2026 [line cut: 12 B in all]\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DockerLogText::bounded(c.text, c.limits), c.shown) << c.text;
    }
}

TEST(DockerLogTextTest, TheLimitsAreWhatATextViewLaysOutAtOnce) {
    EXPECT_EQ(Limits{}, (Limits{2 * 1024 * 1024, 16 * 1024}));
    // One line of 30 MiB, the log that held the window for minutes.
    const std::string huge(30 * 1024 * 1024, 'x');
    EXPECT_EQ(DockerLogText::bounded(huge + "\nafter\n"),
              "[1 line longer than 16 KiB is cut short.]\n" + std::string(16 * 1024, 'x') +
                  "\u2026 [line cut: 31.5 MB in all]\nafter\n");
    std::string many;
    while (many.size() < 3 * 1024 * 1024) {
        many += std::string(1023, 'y') + "\n";
    }
    const std::string shown = DockerLogText::bounded(many);
    const std::string note = "[Only the last 2 MiB of the log are shown.]\n";
    EXPECT_EQ(shown.substr(0, note.size()), note);
    EXPECT_EQ(shown.size(), note.size() + 2 * 1024 * 1024);
}

// An explicit direction control opens something that lasts to the end of its line: each is
// closed at once, so that what follows reads as written.
TEST(DockerLogTextTest, DirectionControlsAreClosedWhereTheyStand) {
    const std::pair<std::string, std::string> cases[] = {
        {"\u202Etxt.exe is a file\n", "\u202E\u202Ctxt.exe is a file\n"},
        {"a\u202Ab\u202Bc\u202Dd", "a\u202A\u202Cb\u202B\u202Cc\u202D\u202Cd"},
        {"a\u2066b\u2067c\u2068d\u2069", "a\u2066\u2069b\u2067\u2069c\u2068\u2069d\u2069"},
        // Ends, marks and letters of right-to-left scripts stay as they are.
        {"\u202C\u2069\u200F\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627",
         "\u202C\u2069\u200F\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627"},
        {"\xE2\x80", "\xE2\x80"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(DockerLogText::bounded(text), shown) << text;
    }
    // Also in the kept start of a cut line.
    EXPECT_EQ(DockerLogText::bounded("\u202E" + std::string(20, 'z'), {1000, 8}),
              "[1 line longer than 8 bytes is cut short.]\n\u202E\u202Czzzzz\u2026 [line cut: 23 B "
              "in all]");
}

} // namespace
} // namespace tidewell
