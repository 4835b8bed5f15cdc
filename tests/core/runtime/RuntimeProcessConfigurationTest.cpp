#include "core/runtime/RuntimeProcessConfiguration.h"

#include "core/runtime/MainBundle.h"
#include "core/runtime/RuntimeLaunchPlan.h"
#include "core/runtime/RuntimePaths.h"
#include "core/runtime/RuntimeStatusParser.h"
#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

namespace tidewell {
namespace {

using Strings = std::vector<std::string>;

PathExistsTest existing(std::set<std::string> paths) {
    return [paths = std::move(paths)](const std::string& path) { return paths.count(path) > 0; };
}

TEST(RuntimeProcessConfigurationTest, ToolPathComesFromEnvironmentThenBundleThenSearchList) {
    const std::string bundled = "/B/Contents/Resources/container";
    const auto everywhere = existing({bundled + "/bin/container", "/usr/local/bin/container"});

    auto fromEnvironment = RuntimeProcessConfiguration::make(
        "/B/s", "/h/sock", bundled, {{"TIDEWELL_CONTAINER_PATH", "/tmp/c"}}, everywhere);
    EXPECT_EQ(fromEnvironment,
              (RuntimeProcessConfiguration{"/tmp/c", "/B/s", "/h/sock", "1.2.2", std::nullopt}));

    auto fromBundle = RuntimeProcessConfiguration::make(
        "/B/s", "/h/sock", bundled, {{"TIDEWELL_CONTAINER_PATH", ""}}, everywhere);
    EXPECT_EQ(fromBundle.containerPath, bundled + "/bin/container");
    EXPECT_EQ(fromBundle.containerStartArguments(),
              (Strings{"system", "start", "--install-root", bundled}));

    auto searched =
        RuntimeProcessConfiguration::make("/B/s", "/h/sock", std::nullopt, {}, everywhere);
    EXPECT_EQ(searched.containerPath, "/usr/local/bin/container");
    EXPECT_EQ(searched.containerInstallRoot, std::nullopt);

    auto nothing = RuntimeProcessConfiguration::make("/B/s", "/h/sock", bundled, {}, existing({}));
    EXPECT_EQ(nothing.containerPath, "/opt/homebrew/opt/container@1.2.2/bin/container");
    EXPECT_EQ(nothing.containerStartArguments(), (Strings{"system", "start"}));
    EXPECT_EQ(nothing.socktainerArguments(),
              (Strings{"--no-check-compatibility", "--no-docker-context"}));

    // An install root that is present but empty still goes on the command line.
    nothing.containerInstallRoot = "";
    EXPECT_EQ(nothing.containerStartArguments(),
              (Strings{"system", "start", "--install-root", ""}));
    EXPECT_NE(nothing, (RuntimeProcessConfiguration{nothing.containerPath, "/B/s", "/h/sock",
                                                    "1.2.2", std::nullopt}));
}

TEST(RuntimeProcessConfigurationTest, HomeRelativePathsFollowTheHomeFolder) {
    const auto home = homeFolder();
    EXPECT_EQ(RuntimeProcessConfiguration::defaultSocketPath(),
              home + "/.socktainer/container.sock");
    EXPECT_EQ(RuntimeProcessConfiguration::containerSearchPaths().at(4),
              home + "/.local/bin/container");
    EXPECT_EQ(RuntimeProcessConfiguration::containerSearchPaths().size(), 6u);
}

TEST(RuntimeProcessConfigurationTest, BundledInstallRootIsFoundThroughSymbolicLinks) {
    testing::TemporaryDirectory folder;
    const auto contents = folder.path() / "Tidewell.app/Contents";
    std::filesystem::create_directories(contents / "Helpers");
    std::filesystem::create_directories(contents / "Resources/container/bin");
    const auto tool = contents / "Resources/container/bin/container";
    std::ofstream(tool) << "#!/bin/sh\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    const auto helper = contents / "Helpers/TidewellRuntime";
    std::ofstream(helper) << "";
    std::filesystem::create_symlink(helper, folder.path() / "link");

    const auto root = (contents / "Resources/container").string();
    EXPECT_EQ(RuntimeProcessConfiguration::bundledInstallRoot((folder.path() / "link").string()),
              root);
    EXPECT_EQ(RuntimeProcessConfiguration::bundledInstallRoot(helper.string()), root);
    EXPECT_EQ(RuntimeProcessConfiguration::bundledInstallRoot(std::nullopt), std::nullopt);
    std::filesystem::permissions(tool, std::filesystem::perms::owner_read);
    EXPECT_EQ(RuntimeProcessConfiguration::bundledInstallRoot(helper.string()), std::nullopt)
        << "a tool that cannot run does not count";
}

TEST(RuntimeProcessConfigurationTest, BridgeEnvironmentDefaultsTheLogLevel) {
    using Env = std::map<std::string, std::string>;
    EXPECT_EQ(
        RuntimeProcessConfiguration::socktainerEnvironment({{"LOG_LEVEL", "debug"}, {"A", "1"}}),
        (Env{{"LOG_LEVEL", "debug"}, {"A", "1"}}));
    EXPECT_EQ(RuntimeProcessConfiguration::socktainerEnvironment({{"LOG_LEVEL", ""}}),
              (Env{{"LOG_LEVEL", "notice"}}));
    EXPECT_EQ(RuntimeProcessConfiguration::socktainerEnvironment({{"A", "1"}}),
              (Env{{"A", "1"}, {"LOG_LEVEL", "notice"}}));
}

TEST(RuntimeProcessConfigurationTest, LaunchPlanSiblingAndMainBundle) {
    RuntimeLaunchPlan plan("/Apps/Tidewell.app");
    EXPECT_EQ(plan.executablePath, "/Apps/Tidewell.app/Contents/Helpers/TidewellRuntime");
    EXPECT_EQ(plan.bridgePath, "/Apps/Tidewell.app/Contents/Helpers/socktainer");
    EXPECT_TRUE(plan.arguments.empty());

    EXPECT_EQ(RuntimePaths::sibling("socktainer", "/a/b/../c/tool", "/w"), "/a/c/socktainer");
    EXPECT_EQ(RuntimePaths::sibling("socktainer", "bin/TidewellRuntime", "/opt/x"),
              "/opt/x/bin/socktainer");
    EXPECT_EQ(RuntimePaths::sibling("socktainer", "./TidewellRuntime", "/opt/x/"),
              "/opt/x/socktainer");

    EXPECT_EQ(MainBundle::bundlePath("/b/Tidewell.app/Contents/Helpers/TidewellRuntime"),
              "/b/Tidewell.app");
    EXPECT_EQ(MainBundle::bundlePath("/b/Tidewell.app/Contents/MacOS/TidewellApp"),
              "/b/Tidewell.app");
    EXPECT_EQ(MainBundle::bundlePath("/b/bin/TidewellRuntime"), std::nullopt);
    EXPECT_EQ(MainBundle::bundlePath("/b/Other/MacOS/x"), std::nullopt);
    // Test programs do not run from a bundle.
    EXPECT_TRUE(MainBundle::executablePath().has_value());
    EXPECT_EQ(MainBundle::bundlePath(), std::nullopt);
}

// A program whose file is replaced while it runs (an upgrade in place) reads /proc/self/exe as
// the old path marked " (deleted)"; it still belongs to the bundle it was started from, whether
// the new file is in place or the old one is simply gone.
TEST(RuntimeProcessConfigurationTest, AProgramReplacedWhileItRunsKeepsItsBundle) {
    testing::TemporaryDirectory root{"twexe"};
    const auto macos = root / "Tidewell.app" / "Contents" / "MacOS";
    std::filesystem::create_directories(macos);
    const auto program = macos / "TidewellApp";
    const std::string bundle = std::filesystem::canonical(root / "Tidewell.app").string();
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced);
        std::filesystem::copy_file("/bin/sleep", program,
                                   std::filesystem::copy_options::overwrite_existing);
        pid_t child = 0;
        const std::string path = program.string();
        char* const arguments[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"),
                                   nullptr};
        ASSERT_EQ(::posix_spawn(&child, path.c_str(), nullptr, nullptr, arguments, environ), 0);
        std::filesystem::remove(program);
        if (replaced) {
            std::filesystem::copy_file("/bin/sleep", program);
        }
        const auto link =
            std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe").string();
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        EXPECT_TRUE(link.ends_with(" (deleted)")) << link;
        const auto executable = MainBundle::resolvedExecutable(link);
        ASSERT_TRUE(executable.has_value()) << link;
        EXPECT_EQ(*executable, bundle + "/Contents/MacOS/TidewellApp");
        EXPECT_EQ(MainBundle::bundlePath(*executable), bundle);
    }
    // A path that names nothing, marked or not, is no executable.
    EXPECT_EQ(MainBundle::resolvedExecutable((root / "none" / "x (deleted)").string()),
              std::nullopt);
    EXPECT_EQ(MainBundle::resolvedExecutable((root / "x").string()), std::nullopt);
}

TEST(RuntimeStatusParserTest, IsRunning) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"apiserver is running\n", true},
        {"ApiServer IS Running", true},
        {"apiserver is not running\nlater: apiserver is running\n", false},
        {"Status   running\n", true},
        {"name x\n\tstatus\trunning  extra\n", true},
        {"status: running\n", false},
        {"status\n", false},
        {"status stopped\n", false},
        {"", false},
    };
    for (const auto& [output, running] : cases) {
        EXPECT_EQ(RuntimeStatusParser::isRunning(output), running) << output;
    }
}

TEST(RuntimeStatusParserTest, AppRoot) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"  appRoot   /Users/me/Library/Application Support/com.apple.container/  \n",
         "/Users/me/Library/Application Support/com.apple.container"},
        {"apiserver is running\nappRoot /\n", "/"},
        {"appRoot\t/x//\n", "/x/"},
        {"approot /x\n", std::nullopt},
        {"appRootDir /x\n", std::nullopt},
        {"appRoot\n", std::nullopt},
        {"appRoot   \nappRoot /second\n", "/second"}, // a bare key, once trimmed, is no line
        {"installRoot /i\r\nappRoot /a\r\n", "/a"},
    };
    for (const auto& [output, root] : cases) {
        EXPECT_EQ(RuntimeStatusParser::appRoot(output), root) << output;
    }
    const std::string running = "apiserver is running\nappRoot /gone\n";
    EXPECT_EQ(RuntimeStatusParser::missingAppRoot(running, existing({})), "/gone");
    EXPECT_EQ(RuntimeStatusParser::missingAppRoot(running, existing({"/gone"})), std::nullopt);
    EXPECT_EQ(RuntimeStatusParser::missingAppRoot("apiserver is not running\nappRoot /gone\n",
                                                  existing({})),
              std::nullopt);
}

} // namespace
} // namespace tidewell
