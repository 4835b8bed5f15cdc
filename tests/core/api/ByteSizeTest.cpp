#include "core/api/ByteSize.h"

#include "core/api/ResourceIdentifier.h"

#include <gtest/gtest.h>
#include <limits>

namespace tidewell {
namespace {

TEST(ByteSizeTest, FormatsInDecimalUnitsWithOneDigit) {
    const struct {
        std::optional<std::int64_t> bytes;
        const char* text;
    } cases[] = {
        {std::nullopt, "\u2014"},
        {-1, "\u2014"},
        {std::numeric_limits<std::int64_t>::min(), "\u2014"},
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1.0 kB"},
        {1500, "1.5 kB"},
        {1250, "1.2 kB"},
        {1350, "1.4 kB"},
        {999'950, "1000.0 kB"},
        {1'000'000, "1.0 MB"},
        {1'234'567'890, "1.2 GB"},
        {1'000'000'000'000, "1.0 TB"},
        {1'000'000'000'000'000, "1.0 PB"},
        {1'000'000'000'000'000'000, "1000.0 PB"},
        {std::numeric_limits<std::int64_t>::max(), "9223.4 PB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ByteSize::formatted(c.bytes), c.text) << c.bytes.value_or(-1);
    }
}

TEST(ResourceIdentifierTest, ShortensHexadecimalIds) {
    const std::string hex64 = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";
    const struct {
        std::string id;
        std::string text;
    } cases[] = {
        {"sha256:" + hex64, "0123456789ab"},
        {hex64, "0123456789ab"},
        {"0123456789ab", "0123456789ab"},
        {"0123456789abg", "0123456789abg"},
        {"0123456789abc", "0123456789ab"},
        {"localhost/busybox:latest", "localhost/busybox:latest"},
        {"sha256:", ""},
        {"sha256:abc", "abc"},
        {"SHA256:" + hex64, "SHA256:" + hex64},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResourceIdentifier::shortened(c.id), c.text) << c.id;
    }
}

} // namespace
} // namespace tidewell
