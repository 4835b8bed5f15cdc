// Real helper children: output to the log, a truthful isRunning, and no zombies left.
#include "app/state/HelperLauncher.h"

#include "core/runtime/ProcessRunner.h"
#include "support/TemporaryDirectory.h"
#include "tests/app/support/EventLoop.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tidewell {
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(HelperLauncherTest, AChildWritesTheLogAndIsReapedWhenItEnds) {
    testing::TemporaryDirectory folder("twlaunch");
    const auto log = folder / "runtime.log";
    std::ofstream(log) << "earlier\n";
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    SpawnHelperLauncher launcher;
    auto child =
        launcher.launch("/bin/sh", {"-c", "echo out; echo err >&2; read line; exit 3"}, fd);
    ::close(fd);
    ASSERT_TRUE(test::runUntil([&] { return !child->isRunning(); }));
    EXPECT_EQ(readFile(log), "earlier\nout\nerr\n") << "appended, standard input empty";
    // Nothing is left to wait for: the child was reaped, not left a zombie.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(HelperLauncherTest, ARunningChildReadsRunningUntilItIsEnded) {
    testing::TemporaryDirectory folder("twlaunch");
    const int fd =
        ::open((folder / "log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    SpawnHelperLauncher launcher;
    auto child = launcher.launch("/bin/sh", {"-c", "echo $$; exec sleep 30"}, fd);
    ::close(fd);
    ASSERT_TRUE(test::runUntil([&] { return !readFile(folder / "log").empty(); }));
    EXPECT_TRUE(child->isRunning());
    const int pid = std::stoi(readFile(folder / "log"));
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(test::runUntil([&] { return !child->isRunning(); }));

    EXPECT_THROW(launcher.launch((folder / "missing").string(), {}, 1), ProcessLaunchError);
}

} // namespace
} // namespace tidewell
