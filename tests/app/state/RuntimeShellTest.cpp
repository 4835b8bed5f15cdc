// Ending the bridge with real processes, real ps and real signals.
#include "app/state/RuntimeShell.h"

#include "support/TemporaryDirectory.h"
#include "tests/app/support/FakeRuntimeHost.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tidewell {
namespace {

using namespace std::chrono_literals;

// A child running `program` with "30" (a copy of sleep), optionally as another user or under
// another home folder.
pid_t startSleeper(const std::string& program, std::optional<uid_t> user = std::nullopt,
                   const char* home = nullptr) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (user && (::setgid(*user) != 0 || ::setuid(*user) != 0)) {
            ::_exit(99);
        }
        if (home != nullptr) {
            ::setenv("HOME", home, 1);
        }
        ::execl(program.c_str(), program.c_str(), "30", static_cast<char*>(nullptr));
        ::_exit(98);
    }
    return pid;
}

// Waits (at most 20 seconds) for the child to end; its status, or nothing when it still runs.
std::optional<int> ended(pid_t pid, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

void reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The process table lists a started child once its program is in place (after exec).
bool listed(pid_t pid, const std::string& program) {
    for (int i = 0; i < 12000; ++i) {
        std::error_code error;
        if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) ==
            program) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

class RuntimeShellTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory folder{"twshell"};
    std::string bridge = (folder / "bridge").string();
    std::string other = (folder / "other").string();

    void SetUp() override {
        std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
        std::filesystem::copy_file("/bin/sleep", bridge);
        std::filesystem::copy_file("/bin/sleep", other);
    }
};

TEST_F(RuntimeShellTest, TerminateEndsOnlyThisUsersProcessesOfTheProgram) {
    const pid_t ours = startSleeper(bridge);
    const pid_t unrelated = startSleeper(other);
    // A second copy of the application under another HOME runs its own bridge.
    const pid_t elsewhere = startSleeper(bridge, std::nullopt, "/tmp/another-home");
    // As root, a process of another user running the same program must be left alone.
    std::optional<pid_t> foreign;
    if (::getuid() == 0) {
        foreign = startSleeper(bridge, 65534);
    }
    ASSERT_TRUE(listed(ours, bridge));
    ASSERT_TRUE(listed(unrelated, other));
    ASSERT_TRUE(listed(elsewhere, bridge));
    if (foreign) {
        ASSERT_TRUE(listed(*foreign, bridge));
    }

    SystemRuntimeShell().terminate(bridge);
    const auto status = ended(ours);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
    EXPECT_FALSE(ended(unrelated, 200ms));
    EXPECT_FALSE(ended(elsewhere, 200ms)) << "the bridge of another home folder got the signal";
    reap(elsewhere);
    if (foreign) {
        EXPECT_FALSE(ended(*foreign, 200ms)) << "another user's process got the signal";
        reap(*foreign);
    }
    reap(unrelated);
}

TEST_F(RuntimeShellTest, APidNowRunningAnotherProgramIsLeftAlone) {
    // ps listed the bridge under this id, but by the time of the signal another program has it.
    const pid_t reused = startSleeper(other);
    ASSERT_TRUE(listed(reused, other));
    auto commands = std::make_shared<test::FakeCommandRunner>();
    commands->setScript([&](const std::string&, const std::vector<std::string>&) {
        return ProcessRunner::Result{0, std::to_string(reused) + " " + bridge + " --flag\n"};
    });
    SystemRuntimeShell(commands).terminate(bridge);
    EXPECT_FALSE(ended(reused, 300ms));
    reap(reused);

    // A ps that fails sends nothing and does not throw.
    commands->setScript(
        [](const std::string& path, const std::vector<std::string>&) -> ProcessRunner::Result {
            throw ProcessLaunchError(path, ENOENT);
        });
    EXPECT_NO_THROW(SystemRuntimeShell(commands).terminate(bridge));
}

} // namespace
} // namespace tidewell
