#include "core/runtime/UpdateFeed.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

const std::string key = "pfIShU4dEXqPd5ObYNfDBiQWcXozk7estwzTnF9BamQ=";

TEST(UpdateFeedTest, AUsableConfigurationIsTrimmed) {
    EXPECT_EQ(UpdateFeed::resolve("  https://updates.example.com/appcast.xml \n", key + "\n"),
              (UpdateFeed{"https://updates.example.com/appcast.xml", key}));
    EXPECT_EQ(UpdateFeed::resolve("https://user@updates.example.com:8443/feed?x=1#top", key),
              (UpdateFeed{"https://user@updates.example.com:8443/feed?x=1#top", key}));
    EXPECT_TRUE(UpdateFeed::resolve("https://[::1]/feed", key));
}

TEST(UpdateFeedTest, UnusableConfigurationsGiveNothing) {
    const auto placeholder = UpdateFeed::unsubstitutedKeyPlaceholder;
    const std::pair<std::optional<std::string>, std::optional<std::string>> refused[] = {
        {std::nullopt, std::nullopt},
        {std::nullopt, key},
        {"https://updates.example.com/feed", std::nullopt},
        {"https://updates.example.com/feed", " \t\n "},
        {"https://updates.example.com/feed", placeholder},
        {"https://updates.example.com/feed", "  " + placeholder + "\r\n"},
        {"http://updates.example.com/feed", key},
        {"HTTPS://updates.example.com/feed", key},
        {"https:///appcast.xml", key},
        {"https:/appcast.xml", key},
        {"https://:443/appcast.xml", key},
        {"updates.example.com/appcast.xml", key},
        {"https://updates example.com/feed", key},
        {"https://updates.example.com/%zz", key},
        {"https://updates.example.com:port/feed", key},
        {"", key},
    };
    for (const auto& [feed, publicKey] : refused) {
        EXPECT_EQ(UpdateFeed::resolve(feed, publicKey), std::nullopt)
            << feed.value_or("<none>") << " / " << publicKey.value_or("<none>");
    }
}

} // namespace
} // namespace tidewell
