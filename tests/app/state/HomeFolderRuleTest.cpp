// One rule for the home folder in the whole application: $HOME when set and not empty, else the
// password database, as the core and the helper read it.
#include "app/platform/JsonUserDefaults.h"
#include "app/platform/XdgAutostartAgent.h"
#include "app/state/RuntimeViewModel.h"
#include "core/runtime/RuntimeProcessConfiguration.h"
#include "tests/app/support/ModelHarness.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace tidewell {
namespace {

std::string passwordHome() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? entry->pw_dir : "";
}

// Runs `check` with HOME unset, then set to "", and puts HOME back.
template <typename Check> void withoutHome(Check check) {
    const char* saved = std::getenv("HOME");
    const std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> oldXdg = xdg ? std::optional<std::string>(xdg) : std::nullopt;
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    check("unset");
    ::setenv("HOME", "", 1);
    check("empty");
    old ? ::setenv("HOME", old->c_str(), 1) : ::unsetenv("HOME");
    oldXdg ? ::setenv("XDG_CONFIG_HOME", oldXdg->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
}

TEST(HomeFolderRuleTest, EveryHomeRelativePathFallsBackToThePasswordDatabase) {
    const auto home = passwordHome();
    ASSERT_FALSE(home.empty());
    withoutHome([&](const std::string& how) {
        EXPECT_EQ(homeFolder(), home) << how;
        test::ModelHarness model;
        EXPECT_EQ(model->runtimeLogFolder(), home + "/Library/Logs/Tidewell") << how;
        EXPECT_EQ(JsonUserDefaults::defaultPath(),
                  std::filesystem::path(home) / ".config/tidewell/defaults.json")
            << how;
        EXPECT_EQ(XdgAutostartAgent::defaultFolder(),
                  std::filesystem::path(home) / ".config/autostart")
            << how;
    });
}

// The socket path is worked out once per process, so each case runs in a fresh one.
TEST(HomeFolderRuleTest, TheDefaultSocketWithoutHome) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string expected = passwordHome() + "/.socktainer/container.sock";
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EXIT(
            {
                value ? ::setenv("HOME", value, 1) : ::unsetenv("HOME");
                std::exit(RuntimeViewModel::defaultSocketPath() == expected ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << (value ? "empty" : "unset");
    }
}

} // namespace
} // namespace tidewell
