#include "core/runtime/ProcessRunner.h"

#include "support/TemporaryDirectory.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace tidewell {
namespace {

using namespace std::chrono_literals;
using Mode = ProcessRunner::OutputMode;
using Clock = std::chrono::steady_clock;

ProcessRunner::Result shell(const std::string& script, Mode mode,
                            std::optional<ProcessRunner::Seconds> timeout = std::nullopt,
                            ProcessRunner::Seconds grace = ProcessRunner::standardGracePeriod) {
    return ProcessRunner::run("/bin/sh", {"-c", script}, mode, std::nullopt, timeout, grace);
}

// Points one of our own descriptors (1 or 2) at a file for the life of the object.
class Redirect {
public:
    Redirect(int fd, const std::filesystem::path& file) : fd_(fd) {
        fflush(nullptr);
        saved_ = ::dup(fd);
        const int target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(target, fd);
        ::close(target);
    }
    ~Redirect() {
        fflush(nullptr);
        ::dup2(saved_, fd_);
        ::close(saved_);
    }

private:
    int fd_;
    int saved_;
};

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A limit for runs that are meant to end by themselves: one that no start on a busy machine
// comes near, so only a run that does not end fails it.
constexpr ProcessRunner::Seconds generous{120.0};

TEST(ProcessRunnerTest, OutputModesRouteBothStreams) {
    testing::TemporaryDirectory folder;
    const std::string script = "echo out; echo err >&2; echo more";

    EXPECT_EQ(shell(script, Mode::capture(true)).output, "out\nerr\nmore\n");

    {
        Redirect stderrToFile(2, folder / "stderr");
        EXPECT_EQ(shell(script, Mode::capture(false)).output, "out\nmore\n");
    }
    EXPECT_EQ(contents(folder / "stderr"), "") << "standard error must go to the null device";

    {
        Redirect stdoutToFile(1, folder / "discard-out");
        Redirect stderrToFile(2, folder / "discard-err");
        EXPECT_EQ(shell(script, Mode::discard()), (ProcessRunner::Result{0, ""}));
    }
    EXPECT_EQ(contents(folder / "discard-out"), "");
    EXPECT_EQ(contents(folder / "discard-err"), "");

    {
        Redirect stdoutToFile(1, folder / "inherit-out");
        Redirect stderrToFile(2, folder / "inherit-err");
        EXPECT_EQ(shell(script, Mode::inherit()), (ProcessRunner::Result{0, ""}));
    }
    EXPECT_EQ(contents(folder / "inherit-out"), "out\nmore\n");
    EXPECT_EQ(contents(folder / "inherit-err"), "err\n");
}

TEST(ProcessRunnerTest, StatusIsReturnedNotThrownAndTheChildIsUnregistered) {
    const auto before = ProcessRunner::outstandingBoundedChildren();
    EXPECT_EQ(shell("echo x; exit 3", Mode::capture(true), generous),
              (ProcessRunner::Result{3, "x\n"}));
    EXPECT_EQ(ProcessRunner::outstandingBoundedChildren(), before);
    // Death by a signal reports the signal's number.
    EXPECT_EQ(shell("kill -USR1 $$", Mode::discard()).status, SIGUSR1);
}

TEST(ProcessRunnerTest, LargeAndIllFormedOutputArrivesWholeWithReplacementCharacters) {
    EXPECT_EQ(ProcessRunner::run("/usr/bin/printf", {"a\\377b\\303c"}, Mode::capture(false),
                                 std::nullopt, std::nullopt, 0.5s)
                  .output,
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD"
              "c");
    const auto big = shell("head -c 1000000 /dev/zero | tr '\\0' 'z'", Mode::capture(false));
    EXPECT_EQ(big.output, std::string(1000000, 'z'));
}

TEST(ProcessRunnerTest, ChildGetsOnlyTheStandardDescriptorsAndItsFullPathAsArgumentZero) {
    // Descriptors this process leaked without close-on-exec must not reach the child either.
    const int leakedA = ::open("/dev/null", O_RDONLY);
    const int leakedB = ::dup(leakedA);
    ASSERT_GE(leakedB, 3);
    const auto result =
        shell("n=0; while [ $n -lt 256 ]; do [ -e /proc/$$/fd/$n ] && echo $n; n=$((n+1)); done; "
              "tr '\\0' ' ' < /proc/$$/cmdline",
              Mode::capture(true));
    ::close(leakedA);
    ::close(leakedB);
    EXPECT_EQ(result.output, "0\n1\n2\n/bin/sh -c " + std::string() +
                                 "n=0; while [ $n -lt 256 ]; do [ -e /proc/$$/fd/$n ] && echo $n; "
                                 "n=$((n+1)); done; tr '\\0' ' ' < /proc/$$/cmdline ");
    // Standard input is the null device in every mode.
    EXPECT_EQ(shell("readlink /proc/$$/fd/0", Mode::capture(false)).output, "/dev/null\n");
}

TEST(ProcessRunnerTest, GivenEnvironmentIsExactlyWhatTheChildSees) {
    const auto result =
        ProcessRunner::run("/usr/bin/env", {}, Mode::capture(false),
                           ProcessRunner::Environment{{"ONLY", "this one"}}, generous, 0.5s);
    EXPECT_EQ(result.output, "ONLY=this one\n");

    ::setenv("TIDEWELL_RUNNER_PROBE", "inherited", 1);
    EXPECT_EQ(shell("echo $TIDEWELL_RUNNER_PROBE", Mode::capture(false)).output, "inherited\n");
    ::unsetenv("TIDEWELL_RUNNER_PROBE");
}

TEST(ProcessRunnerTest, ChildIgnoringTerminationIsKilledAfterTheGracePeriod) {
    // The deadline counts from the start, and a busy machine may not have run the shell's trap
    // by then: SIGTERM then ends it, which shows nothing of the grace period. The child says
    // when its trap is set; only a run that said so shows that SIGKILL waited for the grace
    // period, so the run is made again (a few times at most) until one has.
    testing::TemporaryDirectory folder;
    const auto trapped = folder / "trapped";
    bool shown = false;
    for (int attempt = 0; attempt < 20 && !shown; ++attempt) {
        std::filesystem::remove(trapped);
        const auto start = Clock::now();
        try {
            shell("trap '' TERM; : > '" + trapped.string() + "'; exec sleep 600",
                  Mode::capture(true), 0.3s, 0.4s);
            FAIL() << "expected a time-out";
        } catch (const ProcessRunnerError& error) {
            EXPECT_EQ(error, ProcessRunnerError::timedOut("/bin/sh", 0.3));
            EXPECT_EQ(error.message(), "/bin/sh did not exit within 0.3s and was terminated");
        }
        const double elapsed = secondsSince(start);
        EXPECT_GE(elapsed, 0.3);
        EXPECT_LT(elapsed, 300.0) << "the child was left to end by itself";
        shown = std::filesystem::exists(trapped);
        if (shown) {
            EXPECT_GE(elapsed, 0.7) << "SIGKILL came before the grace period had passed";
        }
    }
    EXPECT_TRUE(shown) << "no child set its trap within 0.3 seconds in 20 runs";
    EXPECT_EQ(ProcessRunner::outstandingBoundedChildren(), 0);
}

TEST(ProcessRunnerTest, ChildEndingOnTerminationIsStillATimeOut) {
    // A grace period far longer than any start on a busy machine: ending well before it shows
    // that SIGTERM ended the child, not the SIGKILL after it.
    const auto start = Clock::now();
    EXPECT_THROW(shell("exec sleep 600", Mode::discard(), 0.2s, 240s), ProcessRunnerError);
    EXPECT_LT(secondsSince(start), 120.0) << "SIGTERM alone must have ended it";
}

TEST(ProcessRunnerTest, StandardTimeOutsPrintAsTheirSeconds) {
    EXPECT_EQ(
        ProcessRunnerError::timedOut("/usr/bin/lsof", ProcessRunner::diagnosticTimeout.count())
            .message(),
        "/usr/bin/lsof did not exit within 10.0s and was terminated");
    EXPECT_EQ(ProcessRunnerError::timedOut("/c", ProcessRunner::lifecycleTimeout.count()).message(),
              "/c did not exit within 120.0s and was terminated");
    EXPECT_EQ(ProcessRunnerError::terminatingBeforeWait("/c").message(),
              "/c was not started: this process is shutting down");
}

TEST(ProcessRunnerTest, DescendantHoldingTheOutputPipeDoesNotHoldTheCaller) {
    const auto start = Clock::now();
    // The descendant outlives anything a busy machine could make the run take.
    const auto result = shell("echo before; sleep 240 & echo $!; echo after", Mode::capture(false),
                              std::nullopt, 0.3s);
    const double elapsed = secondsSince(start);
    const auto lines = result.output;
    const auto first = lines.find('\n');
    const auto second = lines.find('\n', first + 1);
    const pid_t descendant = std::stoi(lines.substr(first + 1, second - first - 1));
    ::kill(descendant, SIGKILL);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(lines.substr(0, first), "before");
    EXPECT_EQ(lines.substr(second + 1), "after\n");
    EXPECT_LT(elapsed, 120.0) << "the run waited for the descendant";
}

TEST(ProcessRunnerTest, ProgramThatCannotStartGivesTheLaunchError) {
    testing::TemporaryDirectory folder;
    const auto notExecutable = (folder / "plain").string();
    std::ofstream(notExecutable) << "#!/bin/sh\necho no\n";
    const auto before = ProcessRunner::outstandingBoundedChildren();
    for (const auto& [path, number] :
         {std::pair{(folder / "missing").string(), ENOENT}, std::pair{notExecutable, EACCES}}) {
        for (const auto mode : {Mode::capture(true), Mode::discard()}) {
            try {
                ProcessRunner::run(path, {}, mode, std::nullopt, 10s, 0.5s);
                ADD_FAILURE() << path << " started";
            } catch (const ProcessLaunchError& error) {
                EXPECT_EQ(error, ProcessLaunchError(path, number));
            }
        }
    }
    EXPECT_EQ(ProcessRunner::outstandingBoundedChildren(), before);
    EXPECT_EQ(ProcessLaunchError("/x", ENOENT).rendering(), "launchFailed(/x, ENOENT)");
}

// Closing the registry lasts for the rest of the process, so this runs in a process of its own.
void terminateScenario() {
    auto fail = [](const char* what) {
        fprintf(stderr, "%s\n", what);
        std::_Exit(1);
    };
    std::atomic<int> killedBySignal{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            const auto result = shell("exec sleep 30", Mode::capture(true), 60s);
            if (result.status == SIGKILL) {
                ++killedBySignal;
            }
        });
    }
    // An unbounded child is never registered and survives.
    std::thread unbounded([&] {
        if (shell("sleep 0.5; echo alive", Mode::capture(false)).output != "alive\n") {
            fail("unbounded child was disturbed");
        }
    });
    for (int i = 0; i < 24000 && ProcessRunner::outstandingBoundedChildren() < 2; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    if (ProcessRunner::terminateBoundedChildren() != 2) {
        fail("expected two killed children");
    }
    for (auto& waiter : waiters) {
        waiter.join();
    }
    unbounded.join();
    if (killedBySignal != 2) {
        fail("the waits did not end with status 9");
    }
    try {
        shell("exec sleep 30", Mode::discard(), 60s);
        fail("a bounded run after closing went through");
    } catch (const ProcessRunnerError& error) {
        if (!(error == ProcessRunnerError::terminatingBeforeWait("/bin/sh"))) {
            fail("wrong error");
        }
    }
    if (shell("echo ok", Mode::capture(false)).output != "ok\n") {
        fail("an unbounded run failed after closing");
    }
    if (ProcessRunner::terminateBoundedChildren() != 0 ||
        ProcessRunner::outstandingBoundedChildren() != 0) {
        fail("second termination killed something");
    }
    std::exit(0);
}

TEST(ProcessRunnerTest, TerminateBoundedChildrenKillsThemAndClosesTheRegistryForGood) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(terminateScenario(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tidewell
