#include "app/shell/SingleInstance.h"

#include "support/TemporaryDirectory.h"
#include "tests/app/support/EventLoop.h"

#include <QLocalSocket>
#include <QSocketNotifier>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tidewell {
namespace {

namespace fs = std::filesystem;
constexpr uid_t nobody = 65534;

QString uniqueIdentifier() {
    return "com.tidewell.test." + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

sockaddr_un addressOf(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    return address;
}

// The first instance of an identifier, which claimed it and answers, counting the activations it
// is asked for.
struct FirstInstance {
    testing::TemporaryDirectory folder;
    const QString identifier = uniqueIdentifier();
    SingleInstance instance{identifier, folder.path()};
    const bool claimed = instance.claim();
    int activations = 0;

    FirstInstance() {
        instance.startAnswering();
        QObject::connect(&instance, &SingleInstance::activationRequested,
                         [this] { ++activations; });
    }
    fs::path socket() const { return SingleInstance::socketPath(folder.path(), identifier); }
};

TEST(SingleInstanceTest, ALaterInstanceAsksTheFirstToComeForwardAndDoesNotRun) {
    FirstInstance first;
    ASSERT_TRUE(first.claimed);

    SingleInstance second(first.identifier, first.folder.path());
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(test::runUntil([&] { return first.activations == 1; }));

    // Another product (another identifier) runs beside it.
    SingleInstance other(uniqueIdentifier(), first.folder.path());
    EXPECT_TRUE(other.claim());

    // Once the first has closed (as it does first thing at quit), a launch runs again.
    first.instance.close();
    SingleInstance relaunch(first.identifier, first.folder.path());
    EXPECT_TRUE(relaunch.claim());
    test::drainEvents();
    EXPECT_EQ(first.activations, 1);
}

// A launch answers only once it can act on a request: one stuck on its way to its window keeps
// no later launch from running, and when it gets there it leaves the name to the one that ran.
TEST(SingleInstanceTest, ALaunchThatCannotAnswerYetSwallowsNoLaterOne) {
    testing::TemporaryDirectory folder;
    const QString identifier = uniqueIdentifier();
    SingleInstance stuck(identifier, folder.path());
    ASSERT_TRUE(stuck.claim());

    SingleInstance later(identifier, folder.path());
    later.setClaimWait(std::chrono::milliseconds(200));
    EXPECT_TRUE(later.claim()) << "it runs, rather than ask a launch that never answers";
    later.startAnswering();
    int activations = 0;
    QObject::connect(&later, &SingleInstance::activationRequested, [&] { ++activations; });

    stuck.startAnswering();
    SingleInstance third(identifier, folder.path());
    EXPECT_FALSE(third.claim());
    EXPECT_TRUE(test::runUntil([&] { return activations == 1; }));
}

// Two launches at once give one instance: the later one waits while the first starts, and then
// asks it to come forward.
TEST(SingleInstanceTest, ALaunchWaitsForOneThatIsStartingAndThenAsksIt) {
    FirstInstance first;
    first.instance.close();
    SingleInstance starting(first.identifier, first.folder.path());
    ASSERT_TRUE(starting.claim());
    int activations = 0;
    QObject::connect(&starting, &SingleInstance::activationRequested, [&] { ++activations; });

    SingleInstance later(first.identifier, first.folder.path());
    std::atomic<bool> done = false;
    bool claimed = true;
    std::thread launch([&] {
        claimed = later.claim();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done) << "it waits for the launch that holds the claim";
    starting.startAnswering();
    EXPECT_TRUE(test::runUntil([&] { return done && activations == 1; }));
    launch.join();
    EXPECT_FALSE(claimed);
}

TEST(SingleInstanceTest, OnlyTheRequestItselfBringsTheWindowForward) {
    FirstInstance first;
    ASSERT_TRUE(first.claimed);

    const char* const others[] = {"activate",   "activated\n", "hello\nactivate\n",
                                  "ACTIVATE\n", " activate\n", "\n"};
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (const char* bytes : others) {
        auto peer = std::make_unique<QLocalSocket>();
        peer->connectToServer(QString::fromStdString(first.socket()));
        ASSERT_TRUE(peer->waitForConnected(5000));
        peer->write(bytes);
        peer->flush();
        if (std::strchr(bytes, '\n') == nullptr) {
            peer->disconnectFromServer();
        }
        peers.push_back(std::move(peer));
    }
    // The server hangs up once it has read a line: then it has judged it.
    EXPECT_TRUE(test::runUntil([&] {
        for (const auto& peer : peers) {
            if (peer->state() != QLocalSocket::UnconnectedState) {
                return false;
            }
        }
        return true;
    }));
    SingleInstance second(first.identifier, first.folder.path());
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(test::runUntil([&] { return first.activations >= 1; }));
    test::drainEvents();
    EXPECT_EQ(first.activations, 1);
}

TEST(SingleInstanceTest, ARequestThatArrivesInPiecesStillCounts) {
    FirstInstance first;
    ASSERT_TRUE(first.claimed);

    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(first.socket());
    ASSERT_EQ(::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::write(peer, "acti", 4), 4);
    test::drainEvents();
    EXPECT_EQ(first.activations, 0);
    ASSERT_EQ(::write(peer, "vate\n", 5), 5);
    EXPECT_TRUE(test::runUntil([&] { return first.activations == 1; }));
    // Then it hangs up.
    char end = 0;
    EXPECT_EQ(::read(peer, &end, 1), 0);
    ::close(peer);
}

TEST(SingleInstanceTest, AnInstanceOutOfDescriptorsPausesAndAnswersOnceItHasThemAgain) {
    FirstInstance first;
    ASSERT_TRUE(first.claimed);
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(peer, 0);
    const auto* listener = first.instance.findChild<QSocketNotifier*>();
    ASSERT_NE(listener, nullptr);

    // Every descriptor from the lowest free one up is over the limit, so accepting fails.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const sockaddr_un address = addressOf(first.socket());
    const bool connected =
        ::connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const bool sent = ::write(peer, "activate\n", 9) == 9;
    test::drainEvents();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(sent);
    // The connection still waits to be accepted: a listener left on would be called again at
    // once, for as long as the descriptors are short.
    EXPECT_FALSE(listener->isEnabled());
    EXPECT_EQ(first.activations, 0);

    EXPECT_TRUE(test::runUntil([&] { return first.activations == 1; }));
    ::close(peer);
}

TEST(SingleInstanceTest, WithoutAnIdentifierEveryInstanceRuns) {
    SingleInstance first{QString()};
    SingleInstance second{QString()};
    EXPECT_TRUE(first.claim());
    EXPECT_TRUE(second.claim());
}

TEST(SingleInstanceTest, ASocketLeftByAnInstanceThatDiedDoesNotStopTheNextOne) {
    testing::TemporaryDirectory folder;
    const QString identifier = uniqueIdentifier();
    const fs::path path = SingleInstance::socketPath(folder.path(), identifier);
    // A bound socket file that nothing listens on any more.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    SingleInstance next(identifier, folder.path());
    EXPECT_TRUE(next.claim());
    next.startAnswering();
    SingleInstance later(identifier, folder.path());
    EXPECT_FALSE(later.claim()) << "the next one took the name over and answers";
}

// A process of another user listening on the instance's socket; what it is sent goes to a pipe.
class ForeignListener {
public:
    explicit ForeignListener(const fs::path& path) {
        int report[2];
        EXPECT_EQ(::pipe2(report, O_CLOEXEC), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            // The child uses system calls only: the parent has threads.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un address = addressOf(path);
            // Bound as root, so the name sits in the root-owned folder; listening as the other
            // user makes that user the peer a client sees.
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
                ::chown(path.c_str(), nobody, nobody) != 0 ||
                ::setresgid(nobody, nobody, nobody) != 0 ||
                ::setresuid(nobody, nobody, nobody) != 0 || ::listen(fd, 8) != 0) {
                ::_exit(1);
            }
            (void)!::write(report[1], "r", 1);
            for (;;) {
                const int client = ::accept(fd, nullptr, nullptr);
                char buffer[64];
                const ssize_t n = client < 0 ? 0 : ::read(client, buffer, sizeof buffer);
                if (n > 0) {
                    (void)!::write(report[1], buffer, static_cast<size_t>(n));
                }
                ::close(client);
            }
        }
        pid_ = pid;
        ::close(report[1]);
        report_ = report[0];
        char ready = 0;
        EXPECT_EQ(::read(report_, &ready, 1), 1) << "the other user's listener did not start";
    }
    ~ForeignListener() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(report_);
    }
    // Everything the listener was sent so far (it has ended).
    std::string received() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        std::string out;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(report_, buffer, sizeof buffer)) > 0) {
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }

private:
    pid_t pid_ = -1;
    int report_ = -1;
};

TEST(SingleInstanceTest, ASocketHeldByAnotherUserIsIgnoredAndThisLaunchRuns) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can listen as another user";
    }
    testing::TemporaryDirectory folder;
    const QString identifier = uniqueIdentifier();
    ForeignListener foreign(SingleInstance::socketPath(folder.path(), identifier));

    SingleInstance launch(identifier, folder.path());
    EXPECT_TRUE(launch.claim());
    launch.startAnswering();
    int activations = 0;
    QObject::connect(&launch, &SingleInstance::activationRequested, [&] { ++activations; });
    SingleInstance later(identifier, folder.path());
    EXPECT_FALSE(later.claim()) << "the launch now holds the name";
    EXPECT_TRUE(test::runUntil([&] { return activations == 1; }));
    EXPECT_EQ(foreign.received(), "") << "nothing is sent to another user's socket";
}

// Another user who can reach the socket (its folder opened up) still cannot bring the window
// forward: only a process of this user is heard.
TEST(SingleInstanceTest, ARequestFromAnotherUserIsIgnored) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can connect as another user";
    }
    FirstInstance first;
    ASSERT_TRUE(first.claimed);
    fs::permissions(first.folder.path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(first.socket(), fs::perms::all);

    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC | O_NONBLOCK), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child uses system calls only: the parent has threads.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = addressOf(first.socket());
        const timeval limit{10, 0};
        if (::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0 ||
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::write(fd, "activate\n", 9) != 9) {
            (void)!::write(report[1], "x", 1);
            ::_exit(1);
        }
        // The instance hangs up once it has judged the request.
        char end = 0;
        (void)!::read(fd, &end, 1);
        (void)!::write(report[1], "c", 1);
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    ::close(report[1]);
    char outcome = 0;
    EXPECT_TRUE(
        test::runUntil([&] { return outcome != 0 || ::read(report[0], &outcome, 1) == 1; }));
    ::close(report[0]);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_EQ(outcome, 'c') << "the other user could not send the request";
    test::drainEvents();
    EXPECT_EQ(first.activations, 0);
}

TEST(SingleInstanceTest, TheSocketLivesInAFolderOnlyThisUserCanMakeEntriesIn) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        // Prepares the runtime folder and the home folder (inside `base`); returns the runtime
        // folder's path to pass, or nothing.
        std::function<std::optional<fs::path>(const fs::path& base)> prepare;
        enum { runtime, own, none } expected;
        bool needsRoot = false;
    };
    const fs::path ownFolder = "Library/Application Support/Tidewell/instance";
    auto privateFolder = [](const fs::path& path, fs::perms mode) {
        fs::create_directories(path);
        fs::permissions(path, mode);
        return path;
    };
    const Case cases[] = {
        {"a private runtime folder",
         [&](const fs::path& base) { return privateFolder(base / "run", fs::perms::owner_all); },
         Case::runtime},
        {"no runtime folder", [](const fs::path&) { return std::nullopt; }, Case::own},
        {"a relative runtime folder", [](const fs::path&) { return fs::path("run"); }, Case::own},
        {"a runtime folder others may write in",
         [&](const fs::path& base) {
             return privateFolder(base / "run", fs::perms::owner_all | fs::perms::group_all);
         },
         Case::own},
        {"a runtime folder that is a link",
         [&](const fs::path& base) {
             privateFolder(base / "real", fs::perms::owner_all);
             fs::create_directory_symlink(base / "real", base / "run");
             return base / "run";
         },
         Case::own},
        {"another user's runtime folder",
         [&](const fs::path& base) {
             const auto path = privateFolder(base / "run", fs::perms::owner_all);
             EXPECT_EQ(::chown(path.c_str(), nobody, nobody), 0);
             return path;
         },
         Case::own, true},
        {"our folder made open by someone else",
         [&](const fs::path& base) {
             privateFolder(base / "home" / ownFolder, fs::perms::all);
             return std::nullopt;
         },
         Case::none},
        {"our folder's name taken by a link",
         [&](const fs::path& base) {
             privateFolder(base / "elsewhere", fs::perms::owner_all);
             fs::create_directories((base / "home" / ownFolder).parent_path());
             fs::create_directory_symlink(base / "elsewhere", base / "home" / ownFolder);
             return std::nullopt;
         },
         Case::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) {
            continue;
        }
        testing::TemporaryDirectory base;
        fs::create_directories(base / "home");
        const auto runtime = c.prepare(base.path());
        const std::string runtimeText = runtime ? runtime->string() : std::string();
        const auto found =
            SingleInstance::socketFolder(runtime ? runtimeText.c_str() : nullptr, base / "home");
        switch (c.expected) {
        case Case::runtime:
            EXPECT_EQ(found, runtime);
            break;
        case Case::own: {
            const auto own = base / "home" / ownFolder;
            EXPECT_EQ(found, own);
            struct stat info {};
            ASSERT_EQ(::lstat(own.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0700u);
            break;
        }
        case Case::none:
            EXPECT_EQ(found, std::nullopt);
            break;
        }
        EXPECT_TRUE(!found || found->is_absolute());
    }
}

// Without a runtime folder the socket is not left to the shared temporary folder, where anyone may
// take the name first and leave every launch unchecked: it lives in a folder of the user's own.
TEST(SingleInstanceTest, WithoutARuntimeFolderTheSocketLivesUnderTheHome) {
    testing::TemporaryDirectory base;
    const fs::path taken = base / "tmp" / ("tidewell-" + std::to_string(::getuid()));
    fs::create_directories(taken);
    fs::permissions(taken, fs::perms::all);
    fs::create_directories(base / "home");
    struct Variable {
        const char* name;
        std::optional<std::string> value;
        std::optional<std::string> saved;
    } variables[] = {{"XDG_RUNTIME_DIR", std::nullopt, {}},
                     {"TMPDIR", (base / "tmp").string(), {}},
                     {"HOME", (base / "home").string(), {}}};
    for (auto& v : variables) {
        if (const char* saved = std::getenv(v.name)) {
            v.saved = saved;
        }
        v.value ? ::setenv(v.name, v.value->c_str(), 1) : ::unsetenv(v.name);
    }
    const auto found = SingleInstance::socketFolder();
    for (const auto& v : variables) {
        v.saved ? ::setenv(v.name, v.saved->c_str(), 1) : ::unsetenv(v.name);
    }
    EXPECT_EQ(found, base / "home/Library/Application Support/Tidewell/instance");
}

// Sets environment variables for its life and then restores them.
class ScopedEnvironment {
public:
    ScopedEnvironment(
        std::initializer_list<std::pair<const char*, std::optional<std::string>>> set) {
        for (const auto& [name, value] : set) {
            const char* saved = std::getenv(name);
            saved_.emplace_back(name, saved ? std::optional<std::string>(saved) : std::nullopt);
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// A socket's name holds at most 107 bytes, and the folder under a long home path is longer than
// that by itself: the first launch still listens there, and a second one finds it and does not
// run.
TEST(SingleInstanceTest, AHomeWhosePathIsLongerThanASocketNameStillGivesOneInstance) {
    testing::TemporaryDirectory base;
    fs::path home = base.path();
    while (home.native().size() < 150) {
        home /= std::string(40, 'h');
    }
    fs::create_directories(home);
    ScopedEnvironment environment{{"XDG_RUNTIME_DIR", std::nullopt}, {"HOME", home.string()}};
    const QString identifier = uniqueIdentifier();
    const auto folder = SingleInstance::socketFolder();
    ASSERT_TRUE(folder);
    ASSERT_GT(SingleInstance::socketPath(*folder, identifier).native().size(),
              sizeof(sockaddr_un::sun_path));

    SingleInstance first(identifier);
    ASSERT_TRUE(first.claim());
    first.startAnswering();
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });
    EXPECT_EQ(fs::status(SingleInstance::socketPath(*folder, identifier)).type(),
              fs::file_type::socket);

    SingleInstance second(identifier);
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(test::runUntil([&] { return activations == 1; }));

    // Closing removes the socket, so the next launch runs.
    first.close();
    EXPECT_FALSE(fs::exists(SingleInstance::socketPath(*folder, identifier)));
    SingleInstance relaunch(identifier);
    EXPECT_TRUE(relaunch.claim());
}

} // namespace
} // namespace tidewell
