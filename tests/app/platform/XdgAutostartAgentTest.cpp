#include "app/platform/XdgAutostartAgent.h"

#include "core/support/AtomicFile.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(XdgAutostartAgentTest, RegisteringWritesTheEntryAndRemovingDeletesIt) {
    testing::TemporaryDirectory folder;
    const auto helper = folder / "TidewellRuntime";
    writeFileAtomically(helper, "", 0755);
    XdgAutostartAgent agent(folder / "autostart", "com.tidewell.runtime", helper);

    EXPECT_EQ(agent.status(), LoginAgentStatus::notRegistered);
    agent.registerAgent();
    EXPECT_EQ(agent.status(), LoginAgentStatus::enabled);
    const auto entry = readFile(folder / "autostart/com.tidewell.runtime.desktop");
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=\"" + helper.string() + "\"\n"), std::string::npos) << entry;

    agent.unregisterAgent();
    EXPECT_EQ(agent.status(), LoginAgentStatus::notRegistered);
    EXPECT_NO_THROW(agent.unregisterAgent()) << "removing twice is not a failure";

    std::filesystem::remove(helper);
    EXPECT_EQ(agent.status(), LoginAgentStatus::notFound) << "no helper where the build puts it";
}

TEST(XdgAutostartAgentTest, ExecQuotesEveryPathSafely) {
    // Expected texts are the entry file's bytes: the quoting's backslashes appear doubled.
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/tidewell/helper", R"("/opt/tidewell/helper")"},
        {"/opt/My Apps/say \"hi\"/helper", R"("/opt/My Apps/say \\"hi\\"/helper")"},
        {"/opt/$HOME/`id`/100%/helper", R"("/opt/\\$HOME/\\`id\\`/100%%/helper")"},
        {R"(/opt/back\slash/helper)", R"("/opt/back\\\\slash/helper")"},
    };
    for (const auto& [path, exec] : cases) {
        EXPECT_EQ(XdgAutostartAgent::execArgument(path), exec) << path;
    }
    EXPECT_THROW(XdgAutostartAgent::execArgument("/opt/a\nExec=/bin/sh"), LoginAgentError);
}

TEST(XdgAutostartAgentTest, FollowsTheConfigFolder) {
    EXPECT_EQ(XdgAutostartAgent::defaultFolder("/x/conf", "/home/u"), "/x/conf/autostart");
    EXPECT_EQ(XdgAutostartAgent::defaultFolder(nullptr, "/home/u"), "/home/u/.config/autostart");
}

} // namespace
} // namespace tidewell
