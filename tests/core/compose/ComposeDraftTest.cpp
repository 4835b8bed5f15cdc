#include "core/compose/ComposePortDraft.h"
#include "core/compose/ComposeVolumeDraft.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(ComposePortDraftTest, Validation) {
    struct Row {
        ComposePortDraft draft;
        std::optional<std::string> raw;
    };
    const std::vector<Row> rows = {
        {{"", "80", "", "tcp"}, "80"},
        {{"", " 80 ", "", "tcp"}, "80"},
        {{"", "65535", "", ""}, "65535"},
        {{"", "+80", "", ""}, "80"},
        {{"8080", "80", "127.0.0.1", "UDP"}, "127.0.0.1:8080:80/udp"},
        {{"8080", "80", " 127.0.0.1 ", "tcp"}, "127.0.0.1:8080:80"},
        {{"8080", "80", "", "udp"}, "8080:80/udp"},
        {{"", "80", "", " udp"}, "80"},
        {{"", "80", "", "sctp"}, "80"},
        {{"", "0", "", ""}, std::nullopt},
        {{"", "65536", "", ""}, std::nullopt},
        {{"", "-1", "", ""}, std::nullopt},
        {{"", "80a", "", ""}, std::nullopt},
        {{"", "", "", ""}, std::nullopt},
        {{"0", "80", "", ""}, std::nullopt},
        {{"", "80", "127.0.0.1", ""}, std::nullopt},
        // Only entries whose text reads back as the same entry: an IPv6 address (typed with or
        // without brackets) is written bracketed; a host-port range, or an address that would
        // split the text, makes no entry.
        {{"8080", "80", "::1", ""}, "[::1]:8080:80"},
        {{"8080", "80", "[::1]", "udp"}, "[::1]:8080:80/udp"},
        {{"8000-8010", "80", "127.0.0.1", ""}, std::nullopt},
        {{"8080", "80", "10.0.0.1/8", ""}, std::nullopt},
        {{"8080", "80", "[::1", ""}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.draft.host + "|" + row.draft.container + "|" + row.draft.bindAddress +
                     "|" + row.draft.transport);
        const auto mapping = row.draft.mapping();
        EXPECT_EQ(mapping ? std::optional<std::string>(mapping->raw) : std::nullopt, row.raw);
        EXPECT_EQ(row.draft.isValid(), row.raw.has_value());
    }
    const auto plain = ComposePortDraft{"", "80", "", "tcp"}.mapping();
    EXPECT_EQ(*plain, ComposePortMapping(std::nullopt, std::nullopt, 80, std::nullopt));
}

TEST(ComposeVolumeDraftTest, Validation) {
    EXPECT_EQ(ComposeVolumeDraft({" ./data ", "/data", true}).mount()->raw, "./data:/data:ro");
    EXPECT_EQ(ComposeVolumeDraft({"db", " /var/lib/db ", false}).mount(),
              ComposeVolumeMount("db", "/var/lib/db", false));
    for (const ComposeVolumeDraft& draft :
         {ComposeVolumeDraft{"./d", "data", false}, ComposeVolumeDraft{"./d", "", false},
          ComposeVolumeDraft{"", "/data", false}, ComposeVolumeDraft{" \t", "/data", false},
          // A colon would read back as another entry.
          ComposeVolumeDraft{"data: old", "/data", false},
          ComposeVolumeDraft{"./d", "/x:ro", false}}) {
        EXPECT_FALSE(draft.isValid()) << draft.source << "|" << draft.target;
    }
}

TEST(ComposeVolumeDraftTest, RelativeSource) {
    EXPECT_EQ(ComposeVolumeDraft::relativeSource("/Users/a/proj", "/Users/a/proj"), ".");
    EXPECT_EQ(ComposeVolumeDraft::relativeSource("/Users/a/proj/data/db", "/Users/a/proj"),
              "./data/db");
    EXPECT_EQ(ComposeVolumeDraft::relativeSource("/Users/a/proj2/x", "/Users/a/proj"),
              "/Users/a/proj2/x");
    EXPECT_EQ(ComposeVolumeDraft::relativeSource("/Users/a/proj/./x/../y", "/Users/a/proj/"),
              "./y");
    EXPECT_EQ(ComposeVolumeDraft::relativeSource("/x", "/"), "/x");
    EXPECT_EQ(ComposeVolumeDraft::relativeSource("/", "/"), ".");
}

} // namespace
} // namespace tidewell
