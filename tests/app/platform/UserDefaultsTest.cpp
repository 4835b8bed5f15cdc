#include "app/platform/JsonUserDefaults.h"
#include "app/state/DockerContextTakeoverPreference.h"
#include "app/state/StandardWiring.h"
#include "core/support/AtomicFile.h"
#include "support/FileAccessAs.h"
#include "support/TemporaryDirectory.h"
#include "tests/app/support/FakeUserDefaults.h"
#include "tests/app/support/ModelHarness.h"

#include <QtGlobal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {
namespace {

using test::SignalCount;
using testing::FileAccessAs;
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

// Counts the warnings the program logs while it lives.
class LoggedWarnings {
public:
    LoggedWarnings() : previous_(qInstallMessageHandler(&LoggedWarnings::record)) {
        lines().clear();
    }
    ~LoggedWarnings() { qInstallMessageHandler(previous_); }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> recorded;
        return recorded;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtWarningMsg) {
            lines().push_back(text.toStdString());
        }
    }
    QtMessageHandler previous_;
};

TEST(JsonUserDefaultsTest, AnUnreadableFileGivesDefaultsOnceAndIsMovedAsideNeverOverwritten) {
    const uid_t nobody = 65534;
    struct Case {
        const char* name;
        // Makes what sits at the path; returns what a read of it finds later (to see it kept).
        std::function<std::string(const std::filesystem::path&)> plant;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"a folder",
         [](const std::filesystem::path& path) {
             std::filesystem::create_directories(path / "inner");
             writeFileAtomically(path / "inner/kept", "kept");
             return std::string("kept");
         }},
        {"a read error",
         [](const std::filesystem::path& path) {
             // Reading this process's memory from address 0 fails with EIO.
             std::filesystem::create_symlink("/proc/self/mem", path);
             return std::string();
         }},
        // Nobody writes to it: opening it must not wait for a writer.
        {"a pipe",
         [](const std::filesystem::path& path) {
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return std::string();
         }},
        // Reading it would never end.
        {"a link to /dev/zero",
         [](const std::filesystem::path& path) {
             std::filesystem::create_symlink("/dev/zero", path);
             return std::string();
         }},
        {"another owner's 0600 file",
         [&](const std::filesystem::path& path) {
             // The folder is the user's; the file was left by a run as root.
             std::filesystem::create_directories(path.parent_path());
             writeFileAtomically(path, "{\"secret\": true}", 0600);
             EXPECT_EQ(::chown(path.parent_path().c_str(), nobody, nobody), 0);
             std::filesystem::permissions(path.parent_path().parent_path(),
                                          std::filesystem::perms::owner_all |
                                              std::filesystem::perms::others_exec);
             return std::string("{\"secret\": true}");
         },
         true},
        {"damaged JSON",
         [](const std::filesystem::path& path) {
             std::filesystem::create_directories(path.parent_path());
             writeFileAtomically(path, "{\"a\": tru");
             return std::string("{\"a\": tru");
         }},
        {"not an object",
         [](const std::filesystem::path& path) {
             std::filesystem::create_directories(path.parent_path());
             writeFileAtomically(path, "[true]");
             return std::string("[true]");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            continue; // only root can leave a file that this user cannot read
        }
        testing::TemporaryDirectory folder;
        const auto path = folder / "tidewell/defaults.json";
        std::filesystem::create_directories(path.parent_path());
        const std::string kept = c.plant(path);
        std::optional<FileAccessAs> asUser;
        if (c.needsRoot) {
            asUser.emplace(nobody);
        }

        LoggedWarnings warnings;
        JsonUserDefaults defaults(path);
        EXPECT_FALSE(defaults.object("a"));
        ASSERT_TRUE(defaults.problem());
        EXPECT_NE(defaults.problem()->find(path.string()), std::string::npos)
            << *defaults.problem();
        EXPECT_EQ(LoggedWarnings::lines().size(), 1u) << "said once, at opening";

        defaults.set(key, true);
        EXPECT_EQ(JsonUserDefaults(path).object(key), UserDefaultsValue(true));
        EXPECT_EQ(LoggedWarnings::lines().size(), 2u) << "the move is said too";
        asUser.reset();
        // What could not be read now sits beside the new file, as it was.
        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
            if (entry.path().filename().string().starts_with("defaults.unreadable-")) {
                aside.push_back(entry.path());
            }
        }
        ASSERT_EQ(aside.size(), 1u);
        const auto kind = std::filesystem::symlink_status(aside[0]).type();
        EXPECT_EQ(kind == std::filesystem::file_type::directory ? readFile(aside[0] / "inner/kept")
                  : kind == std::filesystem::file_type::regular ? readFile(aside[0])
                                                                : std::string(),
                  kept);
        defaults.set("count", std::int64_t{2});
        EXPECT_EQ(LoggedWarnings::lines().size(), 2u) << "the new file reads";
    }
}

// The file damaged while the program runs is moved aside at the next change, and the new one
// holds every setting of this run, not only the one changed.
TEST(JsonUserDefaultsTest, ANewFileAfterDamageHoldsEverySetting) {
    testing::TemporaryDirectory folder;
    const auto path = folder / "tidewell/defaults.json";
    std::filesystem::create_directories(path.parent_path());
    writeFileAtomically(path, "{\"count\": 3, \"name\": \"kept\"}");
    JsonUserDefaults defaults(path);
    defaults.set("ratio", 0.5);
    writeFileAtomically(path, "{\"count\": 3, \"na");

    LoggedWarnings warnings;
    defaults.set(key, true);
    EXPECT_EQ(LoggedWarnings::lines().size(), 1u) << "the move is said";
    JsonUserDefaults reopened(path);
    EXPECT_FALSE(reopened.problem());
    EXPECT_EQ(reopened.object(key), UserDefaultsValue(true));
    EXPECT_EQ(reopened.object("count"), UserDefaultsValue(std::int64_t{3}));
    EXPECT_EQ(reopened.object("name"), UserDefaultsValue(std::string("kept")));
    EXPECT_EQ(reopened.object("ratio"), UserDefaultsValue(0.5));

    // A setting this run holds, changed: the new file takes the change, not the value held.
    writeFileAtomically(path, "{\"count\": 3, \"na");
    defaults.set("count", std::int64_t{4});
    EXPECT_EQ(JsonUserDefaults(path).object("count"), UserDefaultsValue(std::int64_t{4}));
}

// A settings file kept elsewhere through a link (relative or absolute) stays a link: the file
// it names takes the new value and keeps what it held.
TEST(JsonUserDefaultsTest, ALinkedSettingsFileStaysALink) {
    testing::TemporaryDirectory folder;
    const auto path = folder / "config/tidewell/defaults.json";
    const auto real = folder / "dotfiles/defaults.json";
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::create_directories(real.parent_path());
    for (const std::filesystem::path& target :
         {std::filesystem::path("../../dotfiles/defaults.json"), real}) {
        SCOPED_TRACE(target.string());
        std::filesystem::remove(path);
        writeFileAtomically(real, "{\"count\": 7}\n", 0640);
        std::filesystem::create_symlink(target, path);
        JsonUserDefaults defaults(path);
        EXPECT_FALSE(defaults.problem());
        defaults.set(key, true);
        EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(path)));
        EXPECT_EQ(std::filesystem::read_symlink(path), target);
        JsonUserDefaults reopened(real);
        EXPECT_EQ(reopened.object(key), UserDefaultsValue(true));
        EXPECT_EQ(reopened.object("count"), UserDefaultsValue(std::int64_t{7}));
        EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(real.parent_path()), {}), 1);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
    }
}

TEST(JsonUserDefaultsTest, TheApplicationsWiringRunsOverAnUnreadableSettingsFile) {
    testing::TemporaryDirectory folder;
    std::filesystem::create_directories(folder / "tidewell/defaults.json");
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder.path().string()));
    {
        StandardWiring services(nullptr);
        auto wiring = services.wiring("/tmp/tidewell-test/none.sock", false);
        EXPECT_FALSE(wiring.defaults->object(key));
    }
    qputenv("XDG_CONFIG_HOME", previous);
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
