#include "app/platform/JsonUserDefaults.h"
#include "app/state/DockerContextTakeoverPreference.h"
#include "core/support/AtomicFile.h"
#include "support/TemporaryDirectory.h"
#include "tests/app/support/FakeUserDefaults.h"
#include "tests/app/support/ModelHarness.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::SignalCount;
constexpr const char* key = DockerContextTakeoverPreference::standardKey;

TEST(JsonUserDefaultsTest, ValuesSurviveAReopenWithTheirTypes) {
    testing::TemporaryDirectory folder;
    const auto path = folder / "config/tidewell/defaults.json";
    {
        JsonUserDefaults defaults(path);
        EXPECT_FALSE(defaults.object(key)) << "nothing stored yet";
        defaults.set(key, true);
        defaults.set("count", std::int64_t{3});
        defaults.set("name", std::string("true"));
    }
    JsonUserDefaults reopened(path);
    EXPECT_EQ(reopened.object(key), UserDefaultsValue(true));
    EXPECT_EQ(reopened.object("count"), UserDefaultsValue(std::int64_t{3}));
    EXPECT_EQ(reopened.object("name"), UserDefaultsValue(std::string("true")));
}

TEST(JsonUserDefaultsTest, ADamagedFileIsNeverOverwritten) {
    testing::TemporaryDirectory folder;
    const auto path = folder / "defaults.json";
    for (const std::string damaged : {"{\"a\": tru", "[true]"}) {
        writeFileAtomically(path, damaged);
        JsonUserDefaults defaults(path);
        EXPECT_FALSE(defaults.object("a"));
        EXPECT_THROW(defaults.set(key, true), UserDefaultsError);
        EXPECT_EQ(readFile(path), damaged);
    }
}

TEST(JsonUserDefaultsTest, FollowsTheConfigFolder) {
    EXPECT_EQ(JsonUserDefaults::defaultPath("/x/conf", "/home/u"),
              "/x/conf/tidewell/defaults.json");
    EXPECT_EQ(JsonUserDefaults::defaultPath(nullptr, "/home/u"),
              "/home/u/.config/tidewell/defaults.json");
    EXPECT_EQ(JsonUserDefaults::defaultPath("relative", "/home/u"),
              "/home/u/.config/tidewell/defaults.json");
}

TEST(DockerContextTakeoverPreferenceTest, OnlyAStoredBooleanIsAChoice) {
    struct Case {
        std::optional<UserDefaultsValue> stored;
        bool enabled;
        bool configured;
    };
    const Case cases[] = {
        {std::nullopt, false, false},
        {UserDefaultsValue(true), true, true},
        {UserDefaultsValue(false), false, true},
        {UserDefaultsValue(std::int64_t{1}), false, false},
        {UserDefaultsValue(std::string("true")), false, false},
    };
    for (const auto& c : cases) {
        test::FakeUserDefaults defaults;
        if (c.stored) {
            defaults.values[key] = *c.stored;
        }
        DockerContextTakeoverPreference preference(defaults, key);
        EXPECT_EQ(preference.isEnabled(), c.enabled);
        EXPECT_EQ(preference.isConfigured(), c.configured);
    }
}

TEST(DockerContextTakeoverPreferenceTest, OnlyTheChoiceIsStored) {
    testing::TemporaryDirectory folder;
    const auto path = folder / "defaults.json";
    {
        JsonUserDefaults defaults(path);
        DockerContextTakeoverPreference preference(defaults, key);
        SignalCount changes(&preference, &DockerContextTakeoverPreference::isEnabledChanged);

        preference.setIsEnabled(true);
        EXPECT_FALSE(preference.isConfigured()) << "a value for this run only";
        EXPECT_FALSE(JsonUserDefaults(path).object(key));

        preference.setEnabled(true);
        EXPECT_TRUE(preference.isConfigured());
        EXPECT_EQ(changes(), 1) << "already on: storing it changes nothing visible";
        preference.setEnabled(false);
        EXPECT_EQ(changes(), 2);
    }
    JsonUserDefaults defaults(path);
    DockerContextTakeoverPreference reread(defaults, key);
    EXPECT_FALSE(reread.isEnabled());
    EXPECT_TRUE(reread.isConfigured());
}

} // namespace
} // namespace tidewell
