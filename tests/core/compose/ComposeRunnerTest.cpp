#include "core/compose/ComposeRunner.h"

#include "core/compose/ComposeProcess.h"
#include "core/runtime/ProcessRunner.h"
#include "core/support/AtomicFile.h"
#include "core/support/Text.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tidewell {
namespace {

namespace fs = std::filesystem;
using RunnerError = ComposeRunner::RunnerError;
using Args = std::vector<std::string>;

std::string output(const std::string& name) {
    return readFile(std::string(TIDEWELL_FIXTURES_DIR) + "/compose/outputs/" + name);
}

template <typename Call> RunnerError runnerError(Call call) {
    return testing::thrownError(call, RunnerError::dockerCLIMissing());
}

// Waits, generously (a busy machine may take seconds to start a child), until the condition
// holds; true when it does.
template <typename Condition> bool eventually(Condition condition) {
    for (int i = 0; i < 24000 && !condition(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Waits for a child to reach a point it marks with a file.
bool appears(const fs::path& marker) {
    return eventually([&] { return fs::exists(marker); });
}

// The real `docker` CLI with a Compose plugin that records what it was given and plays back
// prepared outputs, warnings and exit codes.
class ComposeRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DockerCLI::isExecutableFile("/usr/local/bin/docker"))
            << "these tests run the real docker CLI at /usr/local/bin/docker";
        fs::create_directories(temp / "config/cli-plugins");
        fs::create_directories(temp / "fake");
        fs::copy_file(std::string(TIDEWELL_FIXTURES_DIR) + "/compose/docker-compose",
                      temp / "config/cli-plugins/docker-compose");
        fs::permissions(temp / "config/cli-plugins/docker-compose", fs::perms::owner_all);
        ::setenv("DOCKER_CONFIG", (temp / "config").c_str(), 1);
        ::setenv("TIDEWELL_FAKE_COMPOSE", (temp / "fake").c_str(), 1);
        ::setenv("DOCKER_HOST", "tcp://elsewhere:2375", 1);
        ::setenv("TIDEWELL_TEST_MARKER", "kept as it was", 1);
        fs::create_directories(temp / "my shop");
        stack = ComposeStack(Uuid::random(), "shop", temp / "my shop/compose.yaml",
                             {temp / "my shop/dev.yaml"});
    }
    void TearDown() override {
        for (const char* name :
             {"DOCKER_CONFIG", "TIDEWELL_FAKE_COMPOSE", "DOCKER_HOST", "TIDEWELL_TEST_MARKER"}) {
            ::unsetenv(name);
        }
    }

    // What call `n` (0: every call) prints and exits with.
    void play(const std::string& out, const std::string& err = "", int status = 0, int n = 0) {
        const fs::path folder = temp / "fake" / (n == 0 ? "play" : "play-" + std::to_string(n));
        fs::create_directories(folder);
        writeFileAtomically(folder / "stdout", out);
        writeFileAtomically(folder / "stderr", err);
        writeFileAtomically(folder / "status", std::to_string(status));
    }
    int calls() const {
        const auto count = readFileIfExists(temp / "fake/count");
        return count ? std::stoi(*count) : 0;
    }
    fs::path record(int n) const { return temp / "fake" / ("call-" + std::to_string(n)); }
    Args arguments(int n) const { return text::split(readFile(record(n) / "args"), "\n"); }
    std::map<std::string, std::string> environment(int n) const {
        std::map<std::string, std::string> out;
        for (const std::string& line : text::split(readFile(record(n) / "env"), "\n")) {
            if (const auto equals = line.find('='); equals != std::string::npos) {
                out[line.substr(0, equals)] = line.substr(equals + 1);
            }
        }
        return out;
    }
    Args expectedArguments(const Args& tail) const {
        Args args = {"compose",
                     "--project-name",
                     "shop",
                     "--file",
                     (temp / "my shop/compose.yaml").string(),
                     "--file",
                     (temp / "my shop/dev.yaml").string(),
                     "--project-directory",
                     (temp / "my shop").string()};
        args.insert(args.end(), tail.begin(), tail.end());
        args.push_back(""); // the record ends with a line feed
        return args;
    }
    // Waits for a call to reach a point it marks with a file.
    static bool waitFor(const fs::path& marker) { return appears(marker); }
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp / "my shop")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TemporaryDirectory temp;
    ComposeStack stack;
    const std::string socket = "/tmp/tw-sock/container.sock";
    ComposeRunner runner{socket};
};

TEST_F(ComposeRunnerTest, ConfigReadsStandardOutputOnly) {
    play(output("config.json"), "WARN[0000] the attribute `version` is obsolete\n");
    const ComposeProjectModel model = runner.config(stack);
    EXPECT_EQ(arguments(1), expectedArguments({"config", "--format", "json"}));
    const auto env = environment(1);
    EXPECT_EQ(env.at("DOCKER_HOST"), "unix://" + socket);
    EXPECT_EQ(env.at("TIDEWELL_TEST_MARKER"), "kept as it was");

    EXPECT_EQ(model.name, "shop");
    ASSERT_EQ(model.services.size(), 2u);
    EXPECT_EQ(model.services[0],
              (ComposeService{"db",
                              "postgres:16",
                              std::nullopt,
                              {},
                              {ComposeVolumeMount("db-data", "/var/lib/postgresql/data", false)}}));
    EXPECT_EQ(
        model.services[1],
        (ComposeService{"web",
                        "nginx:1.25",
                        "unless-stopped",
                        {ComposePortMapping(std::nullopt, 8080, 80, "tcp"),
                         ComposePortMapping("127.0.0.1", 8443, 443, "tcp")},
                        {ComposeVolumeMount("/srv/my shop/html", "/usr/share/nginx/html", true)}}));
}

TEST_F(ComposeRunnerTest, ConfigFailures) {
    play("{\"partial\": 1}", "yaml: line 3: mapping values are not allowed in this context\n", 15);
    EXPECT_EQ(runnerError([&] { runner.config(stack); }),
              RunnerError::invalidComposeFile(
                  "yaml: line 3: mapping values are not allowed in this context\n"));
    play("not json at all\n");
    EXPECT_THROW(runner.config(stack), ComposeProjectModel::DecodeError);
}

TEST_F(ComposeRunnerTest, StatusInBothForms) {
    play(output("ps-array.json"), "", 0, 1);
    play(output("ps-lines.txt"), "", 0, 2);
    play("[]\n", "WARN[0000] a warning on standard error\n", 0, 3);
    play("partial\n", "Error: no such service\n", 1, 4);

    const auto array = runner.status(stack);
    EXPECT_EQ(arguments(1), expectedArguments({"ps", "--format", "json", "--all"}));
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(
        array[0],
        (ComposeServiceStatus{
            "web", "running", std::nullopt, {"0.0.0.0:8080->80/tcp", ":::8080->80/tcp"}, true}));
    EXPECT_EQ(array[1], (ComposeServiceStatus{"db", "running", "healthy", {}, true}));

    const auto lines = runner.status(stack);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].publishedPorts, Args{"0.0.0.0:8080->80/tcp"});
    EXPECT_EQ(lines[1], (ComposeServiceStatus{"db", "exited", std::nullopt, {}, false}));

    // Standard error joins the output: a warning after the array leaves no readable row.
    EXPECT_TRUE(runner.status(stack).empty());

    EXPECT_EQ(runnerError([&] { runner.status(stack); }),
              RunnerError::commandFailed("partial\nError: no such service\n"));
}

TEST_F(ComposeRunnerTest, Actions) {
    play("Container shop-web-1  Started\n", "Network shop_default  Created\n");
    EXPECT_EQ(runner.up(stack), "Container shop-web-1  Started\nNetwork shop_default  Created\n");
    runner.down(stack, false);
    runner.down(stack, true);
    runner.restart(stack);
    runner.logs(stack, std::nullopt, 100);
    runner.logs(stack, "web", 5);
    EXPECT_EQ(arguments(1), expectedArguments({"up", "--detach", "--remove-orphans"}));
    EXPECT_EQ(arguments(2), expectedArguments({"down"}));
    EXPECT_EQ(arguments(3), expectedArguments({"down", "--volumes"}));
    EXPECT_EQ(arguments(4), expectedArguments({"restart"}));
    EXPECT_EQ(arguments(5), expectedArguments({"logs", "--no-color", "--tail", "100"}));
    EXPECT_EQ(arguments(6), expectedArguments({"logs", "--no-color", "--tail", "5", "web"}));

    play("", "Error response from daemon: conflict\n", 1);
    const RunnerError failed = runnerError([&] { runner.up(stack); });
    EXPECT_EQ(failed, RunnerError::commandFailed("Error response from daemon: conflict\n"));
    EXPECT_EQ(failed.message(), "commandFailed(\"Error response from daemon: conflict\n\")");
    // The CLI's own status is passed on.
    play("", "", 42);
    EXPECT_EQ(runnerError([&] { runner.restart(stack); }), RunnerError::commandFailed(""));
}

TEST_F(ComposeRunnerTest, SaveValidatedReplacesTheFileOnlyWhenAccepted) {
    const fs::path file = stack.fileURL;
    const std::string original = "services:\n  web:\n    image: nginx\n";
    writeFileAtomically(file, original, 0640);
    if (::geteuid() == 0) {
        // Run as root, the user's file must stay the user's.
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    const std::string edited = "services:\n  web:\n    image: nginx\n    ports:\n      - \"80\"\n";

    runner.saveValidated(edited, stack, original);
    const Args args = arguments(1);
    ASSERT_EQ(args.size(), 10u);
    EXPECT_EQ((Args{args[0], args[1], args[2], args[3], args[5], args[6], args[7], args[8]}),
              (Args{"compose", "--project-name", "shop", "--file", "--project-directory",
                    (temp / "my shop").string(), "config", "-q"}));
    // Compose saw the new text beside the compose file, where relative paths resolve, in a copy
    // of this call's own.
    EXPECT_EQ(fs::path(args[4]).parent_path(), temp / "my shop");
    EXPECT_TRUE(fs::path(args[4]).filename().string().starts_with(".shop.tidewell-validate-"))
        << args[4];
    EXPECT_EQ(readFile(record(1) / "file-1"), edited);
    EXPECT_EQ(readFile(file), edited);
    EXPECT_EQ(folderEntries(), Args{"compose.yaml"});
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    if (::geteuid() == 0) {
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
    }

    play("", "services.web.ports: invalid\n", 1);
    EXPECT_EQ(runnerError([&] { runner.saveValidated("services: [", stack, edited); }),
              RunnerError::invalidComposeFile("services.web.ports: invalid\n"));
    EXPECT_EQ(readFile(file), edited);
    EXPECT_EQ(folderEntries(), Args{"compose.yaml"});

    // A missing compose file is created.
    fs::remove(file);
    play("");
    runner.saveValidated("services: {}\n", stack, std::nullopt);
    EXPECT_EQ(readFile(record(3) / "file-1"), "services: {}\n");
    EXPECT_EQ(readFile(file), "services: {}\n");
    EXPECT_EQ(folderEntries(), Args{"compose.yaml"});
}

TEST_F(ComposeRunnerTest, SaveValidatedWritesThroughALinkAndKeepsIt) {
    // The compose file is a link (relative, through a second link) to a file in another folder.
    fs::create_directories(temp / "dotfiles");
    const fs::path real = temp / "dotfiles/shop.yaml";
    writeFileAtomically(real, "services: {}\n", 0600);
    fs::create_symlink("../dotfiles/shop.yaml", temp / "my shop/linked.yaml");
    fs::create_symlink("linked.yaml", stack.fileURL);

    runner.saveValidated("services:\n  web: {}\n", stack, "services: {}\n");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(stack.fileURL)));
    EXPECT_EQ(fs::read_symlink(stack.fileURL), "linked.yaml");
    EXPECT_EQ(readFile(real), "services:\n  web: {}\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(folderEntries(), (Args{"compose.yaml", "linked.yaml"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(temp / "dotfiles"), {}), 1);
}

// One save on its own thread, whose `config -q` waits until the test lets it go.
class HeldSave {
public:
    HeldSave(const ComposeRunner& runner, std::string text, const ComposeStack& stack,
             std::optional<std::string> basis)
        : thread_([this, &runner, text = std::move(text), stack, basis = std::move(basis)] {
              try {
                  runner.saveValidated(text, stack, basis);
              } catch (const RunnerError& error) {
                  error_ = error;
              }
          }) {}
    ~HeldSave() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    std::optional<RunnerError> finish() {
        thread_.join();
        return error_;
    }

private:
    std::optional<RunnerError> error_;
    std::thread thread_;
};

TEST_F(ComposeRunnerTest, AFileChangedDuringValidationIsLeftAsItWasSaved) {
    const std::string original = "services:\n  web:\n    image: nginx\n";
    struct Case {
        std::string name;
        std::function<void()> change;
        std::optional<std::string> after; // the file the user's change left
    };
    const std::string theirs = "services:\n  web:\n    image: nginx:1.27\n";
    const std::vector<Case> cases = {
        {"written in place", [&] { std::ofstream(stack.fileURL, std::ios::trunc) << theirs; },
         theirs},
        {"replaced by rename", [&] { writeFileAtomically(stack.fileURL, theirs); }, theirs},
        {"deleted", [&] { fs::remove(stack.fileURL); }, std::nullopt},
    };
    int call = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileAtomically(stack.fileURL, original);
        ++call;
        play("", "", 0, call);
        writeFileAtomically(temp / "fake" / ("play-" + std::to_string(call)) / "hold", "");
        HeldSave save(runner, "services:\n  web:\n    image: nginx\n    ports: [\"80\"]\n", stack,
                      original);
        ASSERT_TRUE(waitFor(record(call) / "held"));
        c.change();
        fs::remove(temp / "fake" / ("play-" + std::to_string(call)) / "hold");
        const auto error = save.finish();
        EXPECT_EQ(error, RunnerError::fileChanged(stack.fileURL.string()));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(),
                  "compose.yaml was changed by another program while the edit was being checked, "
                  "so the edit was not saved. The file keeps that change; make the edit again.");
        EXPECT_EQ(readFileIfExists(stack.fileURL), c.after);
        EXPECT_EQ(folderEntries(), c.after ? Args{"compose.yaml"} : Args{});
    }
}

TEST_F(ComposeRunnerTest, TwoSavesOfOneStackNeverShareAValidationFile) {
    const std::string original = "services:\n  web:\n    image: nginx\n";
    const std::string first = original + "    ports: [\"80\"]\n";
    const std::string second = original + "    volumes: [\"./data:/data\"]\n";
    writeFileAtomically(stack.fileURL, original);
    play("", "", 0, 1);
    writeFileAtomically(temp / "fake/play-1/hold", "");
    HeldSave held(runner, first, stack, original);
    ASSERT_TRUE(waitFor(record(1) / "held"));

    // The second save runs to its end while the first still validates; the first then finds the
    // file changed and leaves the second's text in place.
    runner.saveValidated(second, stack, original);
    EXPECT_EQ(readFile(record(2) / "file-1"), second);
    EXPECT_NE(arguments(1)[4], arguments(2)[4]);
    EXPECT_TRUE(fs::exists(arguments(1)[4]));
    fs::remove(temp / "fake/play-1/hold");
    EXPECT_EQ(held.finish(), RunnerError::fileChanged(stack.fileURL.string()));
    EXPECT_EQ(readFile(record(1) / "file-1"), first);
    EXPECT_EQ(readFile(stack.fileURL), second);
    EXPECT_EQ(folderEntries(), Args{"compose.yaml"});
}

TEST_F(ComposeRunnerTest, SaveValidatedRefusals) {
    writeFileAtomically(stack.fileURL, "original\n");
    // A name that is not one plain path component never reaches a file path.
    for (const char* name : {"../../outside", "a/b", "..", ".", ""}) {
        ComposeStack hostile = stack;
        hostile.name = name;
        const RunnerError error =
            runnerError([&] { runner.saveValidated("x", hostile, "original\n"); });
        EXPECT_EQ(error, RunnerError::invalidStackName(name));
        EXPECT_TRUE(error.description().has_value());
    }
    EXPECT_EQ(calls(), 0);
    EXPECT_EQ(folderEntries(), Args{"compose.yaml"});
    EXPECT_FALSE(fs::exists(temp / "outside.tidewell-validate.yaml"));

    const ComposeRunner withoutDocker(socket, [](const std::string&) { return false; });
    EXPECT_EQ(runnerError([&] { withoutDocker.saveValidated("x", stack, "original\n"); }),
              RunnerError::dockerCLIMissing());
    EXPECT_EQ(runnerError([&] { withoutDocker.up(stack); }), RunnerError::dockerCLIMissing());
    EXPECT_EQ(readFile(stack.fileURL), "original\n");
    EXPECT_EQ(folderEntries(), Args{"compose.yaml"});
}

// True while the process runs (a zombie has ended).
bool isAlive(pid_t pid) {
    const auto stat = readFileIfExists("/proc/" + std::to_string(pid) + "/stat");
    return stat && stat->find(") Z ") == std::string::npos;
}

// Whether the process has ended or ends in the generous time `eventually` gives.
bool endsSoon(pid_t pid) {
    return eventually([&] { return !isAlive(pid); });
}

TEST_F(ComposeRunnerTest, AReadThatDoesNotAnswerInTimeIsStoppedWithAllItStarted) {
    ComposeRunner::Limits limits{std::chrono::milliseconds(500),
                                 ComposeRunner::standardOutputLimit};
    // Each deadline counts from when the plugin holds: the docker CLI may take seconds to start
    // it on a busy machine, and a run stopped before then would show nothing of a plugin.
    int started = 0;
    limits.waitBeforeReadDeadline = [&] { EXPECT_TRUE(waitFor(record(++started) / "held")); };
    const ComposeRunner bounded(socket, DockerCLI::isExecutableFile, limits);
    writeFileAtomically(stack.fileURL, "original\n");
    play("{}");
    writeFileAtomically(temp / "fake/play/hold", ""); // every call waits, as a hung Compose
    const RunnerError expected = RunnerError::timedOut("shop", std::chrono::milliseconds(500));
    EXPECT_EQ(runnerError([&] { bounded.config(stack); }), expected);
    EXPECT_EQ(runnerError([&] { bounded.status(stack); }), expected);
    // Validating an edit is a read as well; the compose file stays as it was.
    EXPECT_EQ(runnerError([&] { bounded.saveValidated("services: {}\n", stack, "original\n"); }),
              expected);
    EXPECT_EQ(readFile(stack.fileURL), "original\n");
    EXPECT_EQ(folderEntries(), Args{"compose.yaml"});
    ASSERT_EQ(calls(), 3);
    for (int n = 1; n <= 3; ++n) {
        // The plugin, started by the docker CLI that was the run's child, went with it.
        EXPECT_TRUE(endsSoon(std::stoi(readFile(record(n) / "pid")))) << "call " << n;
    }
    EXPECT_EQ(expected.message(), "Compose did not answer within 0.5 seconds for shop");
    EXPECT_EQ(expected.rendering(), "timedOut(\"shop\", 500)");
    EXPECT_EQ(RunnerError::timedOut("web", std::chrono::seconds(60)).message(),
              "Compose did not answer within 60 seconds for web");
    EXPECT_EQ(RunnerError::timedOut("web", std::chrono::seconds(1)).message(),
              "Compose did not answer within 1 second for web");
}

TEST_F(ComposeRunnerTest, AReadThatPrintsWithoutEndIsStopped) {
    const ComposeRunner bounded(socket, DockerCLI::isExecutableFile,
                                {ComposeRunner::standardReadDeadline, 1024 * 1024});
    play("");
    writeFileAtomically(temp / "fake/play/endless", R"({"Service":"web","State":"running"})");
    const RunnerError expected = RunnerError::outputTooLarge("shop", 1024 * 1024);
    EXPECT_EQ(runnerError([&] { bounded.config(stack); }), expected);
    EXPECT_EQ(runnerError([&] { bounded.status(stack); }), expected);
    EXPECT_TRUE(endsSoon(std::stoi(readFile(record(2) / "pid"))));
    EXPECT_EQ(expected.message(), "Compose printed more than 1 MiB for shop");
}

TEST_F(ComposeRunnerTest, ActionsHaveNoDeadlineAndKeepTheEndOfALongOutput) {
    const ComposeRunner bounded(socket, DockerCLI::isExecutableFile,
                                {std::chrono::milliseconds(200), 1024 * 1024});
    // An up that takes longer than a read may still succeeds.
    play("Container shop-web-1  Started\n");
    writeFileAtomically(temp / "fake/play/hold", "");
    std::string output;
    std::thread up([&] { output = bounded.up(stack); });
    ASSERT_TRUE(waitFor(record(1) / "held"));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    fs::remove(temp / "fake/play/hold");
    up.join();
    EXPECT_EQ(output, "Container shop-web-1  Started\n");

    // Of a failure that prints 3 MiB, the end says what went wrong.
    const std::string line(1023, 'x');
    std::string printed;
    for (int i = 0; i < 3 * 1024; ++i) {
        printed += line + "\n";
    }
    printed += "Error: the last line\n";
    play(printed, "", 1);
    const RunnerError failed = runnerError([&] { bounded.down(stack, false); });
    ASSERT_EQ(failed.kind(), RunnerError::Kind::commandFailed);
    EXPECT_TRUE(failed.value().starts_with("(earlier output left out)\nx"))
        << failed.value().substr(0, 80);
    EXPECT_TRUE(failed.value().ends_with("x\nError: the last line\n"));
    EXPECT_EQ(failed.value().size(),
              std::string("(earlier output left out)\n").size() + 1024 * 1024);
}

// The real Compose plugin of this machine (or its stand-in), not the recording fake.
TEST_F(ComposeRunnerTest, AComposeFileThatIsAPipeEndsAtTheDeadline) {
    fs::create_directories(temp / "plain");
    ::setenv("DOCKER_CONFIG", (temp / "plain").c_str(), 1);
    // A limit for a machine that starts programs slowly, not for the plugin: only a plugin that
    // never answers should fail this.
    ASSERT_EQ(ProcessRunner::run("/usr/local/bin/docker", {"compose", "version"},
                                 ProcessRunner::OutputMode::discard(), std::nullopt,
                                 ProcessRunner::Seconds(120), ProcessRunner::standardGracePeriod)
                  .status,
              0)
        << "these tests need a Compose plugin for the docker CLI (scripts/setup.sh installs one)";
    ComposeStack piped(Uuid::random(), "piped", temp / "my shop/compose.yaml");
    ASSERT_EQ(::mkfifo(piped.fileURL.c_str(), 0600), 0);
    // Nobody ever writes to it: Compose waits in opening it until it is stopped.
    const auto waiting = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::string line;
            try {
                line = readFileIfExists(entry.path() / "cmdline").value_or("");
            } catch (const FileError&) {
                continue;
            }
            if (line.find(piped.fileURL.string()) != std::string::npos &&
                isAlive(std::stoi(name))) {
                found.push_back(name);
            }
        }
        return found;
    };
    ComposeRunner::Limits limits{std::chrono::milliseconds(1500),
                                 ComposeRunner::standardOutputLimit};
    // The deadline counts from when the plugin runs with the pipe as its file, not while the
    // docker CLI may still be starting it.
    limits.waitBeforeReadDeadline = [&] {
        EXPECT_TRUE(eventually([&] { return !waiting().empty(); }));
    };
    const ComposeRunner bounded(socket, DockerCLI::isExecutableFile, limits);
    EXPECT_EQ(runnerError([&] { bounded.config(piped); }),
              RunnerError::timedOut("piped", std::chrono::milliseconds(1500)));
    // Nothing that run started is left waiting on the pipe.
    eventually([&] { return waiting().empty(); });
    EXPECT_EQ(waiting(), std::vector<std::string>{});
}

// Ignoring SIGCHLD for as long as it lives: the system then reaps every child itself, so
// waiting for one fails with ECHILD once it has ended.
class ChildrenReapedBehindOurBack {
public:
    ChildrenReapedBehindOurBack() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGCHLD, &ignore, &previous_);
    }
    ~ChildrenReapedBehindOurBack() { ::sigaction(SIGCHLD, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

TEST_F(ComposeRunnerTest, AnEndThatCannotBeLearnedFailsTheRun) {
    writeFileAtomically(stack.fileURL, "original\n");
    // Both calls exit non-zero; without their status neither may pass for a success.
    play("Container shop-web-1  Started\n", "", 3);
    std::optional<ComposeProcess::WaitError> upError;
    std::optional<ComposeProcess::WaitError> saveError;
    {
        const ChildrenReapedBehindOurBack reaped;
        try {
            runner.up(stack);
        } catch (const ComposeProcess::WaitError& error) {
            upError = error;
        }
        try {
            runner.saveValidated("services: [", stack, "original\n");
        } catch (const ComposeProcess::WaitError& error) {
            saveError = error;
        }
    }
    ASSERT_TRUE(upError.has_value()) << "a run whose end is unknown read as a success";
    EXPECT_EQ(*upError, ComposeProcess::WaitError("/usr/local/bin/docker", ECHILD));
    EXPECT_EQ(upError->message(),
              "Could not learn how /usr/local/bin/docker ended: No child processes");
    EXPECT_EQ(upError->rendering(), "waitFailed(/usr/local/bin/docker, 10)");
    ASSERT_TRUE(saveError.has_value()) << "an edit went in without its validation's verdict";
    EXPECT_EQ(readFile(stack.fileURL), "original\n");
    EXPECT_EQ(folderEntries(), Args{"compose.yaml"});
    EXPECT_EQ(calls(), 2);

    // Once children can be waited for again, the same call reports the tool's own failure.
    EXPECT_EQ(runnerError([&] { runner.up(stack); }),
              RunnerError::commandFailed("Container shop-web-1  Started\n"));
}

TEST(ComposeProcessTest, ARunPastItsDeadlineEndsWithEverythingItStarted) {
    testing::TemporaryDirectory folder;
    // Each child marks the point from which its deadline counts (written whole, by a rename):
    // a deadline counted from the start would often pass, on a busy machine, before the shell
    // had set up what the run is to show.
    const fs::path ready = folder / "ready";
    ComposeProcess::Limits limits;
    limits.deadline = std::chrono::milliseconds(300);
    limits.gracePeriod = std::chrono::milliseconds(200);
    limits.waitBeforeDeadline = [&] { EXPECT_TRUE(appears(ready)); };
    const std::string markReady = "echo $! > '" + ready.string() + ".new'; mv '" + ready.string() +
                                  ".new' '" + ready.string() + "'";
    // The child and the grandchild it started both ignore SIGTERM; the SIGKILL that follows the
    // grace period ends them.
    const auto stubborn = ComposeProcess::run(
        "/bin/sh", {"-c", "trap '' TERM; sleep 600 & " + markReady + "; wait; wait"}, {}, true,
        limits);
    EXPECT_EQ(stubborn.ending, ComposeProcess::Ending::pastDeadline);
    EXPECT_EQ(stubborn.status, SIGKILL);
    EXPECT_TRUE(endsSoon(std::stoi(readFile(ready))));

    // A child that closes its output and goes on is stopped as well.
    fs::remove(ready);
    const auto silent = ComposeProcess::run(
        "/bin/sh", {"-c", "exec >/dev/null 2>&1; " + markReady + "; exec sleep 600"}, {}, false,
        limits);
    EXPECT_EQ(silent.ending, ComposeProcess::Ending::pastDeadline);
    EXPECT_EQ(silent.status, SIGTERM);

    // One that ends in time is untouched. Its deadline is one no start can reach, so that only
    // a run stopped for no reason fails this.
    ComposeProcess::Limits generous;
    generous.deadline = std::chrono::seconds(120);
    const auto quick = ComposeProcess::run("/bin/sh", {"-c", "echo done"}, {}, true, generous);
    EXPECT_EQ(quick.ending, ComposeProcess::Ending::exited);
    EXPECT_EQ(quick.output, "done\n");
}

// Ending the runs lasts for the rest of the process, so this runs in a process of its own.
void terminateRunsScenario(const fs::path& folder) {
    auto fail = [](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        std::_Exit(1);
    };
    auto alive = [](pid_t pid) {
        const auto stat = readFileIfExists("/proc/" + std::to_string(pid) + "/stat");
        return stat && stat->find(") Z ") == std::string::npos;
    };
    // One run ends at SIGTERM; the other ignores it, as does the grandchild it started, and
    // both need the SIGKILL that follows.
    struct Run {
        std::string script;
        int status = -1;
    };
    Run runs[] = {{"echo $$ > " + (folder / "polite").string() + "; exec sleep 600"},
                  {"trap '' TERM; sleep 600 & echo $! > " + (folder / "grandchild").string() +
                   "; echo $$ > " + (folder / "stubborn").string() + "; wait; wait"}};
    std::vector<std::thread> threads;
    for (Run& run : runs) {
        threads.emplace_back([&run] {
            run.status = ComposeProcess::run("/bin/sh", {"-c", run.script}, {}, true).status;
        });
    }
    eventually([&] { return fs::exists(folder / "polite") && fs::exists(folder / "stubborn"); });
    const pid_t grandchild = std::stoi(readFile(folder / "grandchild"));
    if (ComposeProcess::terminateRunning(std::chrono::milliseconds(300)) != 2) {
        fail("expected two runs in progress");
    }
    for (auto& thread : threads) {
        thread.join();
    }
    if (runs[0].status != SIGTERM || runs[1].status != SIGKILL) {
        fail("statuses " + std::to_string(runs[0].status) + " " + std::to_string(runs[1].status));
    }
    if (!eventually([&] { return !alive(grandchild); })) {
        fail("the run's own child outlived it");
    }
    // A run asked for afterwards starts nothing.
    const fs::path late = folder / "late";
    try {
        ComposeProcess::run("/bin/sh", {"-c", "touch '" + late.string() + "'; exec sleep 600"}, {},
                            true);
        fail("a run after the end went through");
    } catch (const ProcessRunnerError& error) {
        if (!(error == ProcessRunnerError::terminatingBeforeWait("/bin/sh"))) {
            fail("wrong error: " + error.rendering());
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (fs::exists(late)) {
        fail("a run after the end started its child");
    }
    std::exit(0);
}

TEST(ComposeProcessTest, RunsInProgressAreEndedAtQuitWithWhatTheyStarted) {
    testing::TemporaryDirectory folder;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(terminateRunsScenario(folder.path()), ::testing::ExitedWithCode(0), "");
}

TEST(ComposeCommandTest, Plan) {
    const auto plan = ComposeCommand::plan(
        "/s.sock", {"ps"}, {{"DOCKER_HOST", "tcp://x"}, {"A", "b"}}, [](const std::string& path) {
            return path == "/opt/homebrew/bin/docker" || path == "/usr/bin/docker";
        });
    EXPECT_EQ(plan, (ComposeCommand::Plan{"/opt/homebrew/bin/docker",
                                          {"compose", "ps"},
                                          {{"A", "b"}, {"DOCKER_HOST", "unix:///s.sock"}}}));
    const auto none =
        ComposeCommand::plan("/s.sock", {}, {}, [](const std::string&) { return false; });
    EXPECT_EQ(none.executablePath, std::nullopt);
    EXPECT_EQ(none.arguments, (Args{"compose", "--help"}));

    EXPECT_EQ(ComposeCommand::searchPaths(),
              (Args{"/usr/local/bin/docker", "/opt/homebrew/bin/docker", "/usr/bin/docker"}));
}

TEST(ComposeCommandTest, ArgumentsForAStack) {
    const ComposeStack one(Uuid::random(), "shop", "/srv/my shop/compose.yaml");
    EXPECT_EQ(ComposeRunner::composeArguments(one, "ps", {"--format", "json", "--all"}),
              (Args{"--project-name", "shop", "--file", "/srv/my shop/compose.yaml",
                    "--project-directory", "/srv/my shop", "ps", "--format", "json", "--all"}));
    const ComposeStack three(Uuid::random(), "shop", "/srv/shop/compose.yaml",
                             {"/srv/shop/dev.yaml", "/srv/shop/ci.yaml"});
    EXPECT_EQ(ComposeRunner::composeArguments(three, "up"),
              (Args{"--project-name", "shop", "--file", "/srv/shop/compose.yaml", "--file",
                    "/srv/shop/dev.yaml", "--file", "/srv/shop/ci.yaml", "--project-directory",
                    "/srv/shop", "up"}));
}

TEST(ComposeRunnerParseTest, StatusOutputs) {
    const std::string web =
        R"({"Name":"shop-web-1","State":"running","Publishers":[{"URL":"0.0.0.0","TargetPort":80,"PublishedPort":8080,"Protocol":"tcp"},{"TargetPort":443,"PublishedPort":0}]})";
    const std::string db = R"({"Service":"db","State":"Running","Health":""})";
    struct Case {
        std::string output;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"[]", {}},
        {" \n\t\n", {}},
        {web + "\n" + db + "\n", {"shop-web-1", "db"}},
        {"WARN[0000] something\n" + web + "\n\n" + db, {"shop-web-1", "db"}},
        {"WARN[0000] something\n[" + web + "," + db + "]\n", {}},
        {"[" + web + "," + db + "]", {"shop-web-1", "db"}},
        // A row with a key of the wrong type is dropped; in an array it spoils the array form.
        {"[" + web + R"(,{"Name":5}])", {}},
        {web + "\n" + R"({"Name":"x","Publishers":{}})" + "\n" + R"({"Name":null})",
         {"shop-web-1", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> names;
        for (const auto& status : ComposeRunner::parseStatus(c.output)) {
            names.push_back(status.name);
        }
        EXPECT_EQ(names, c.names);
    }
    const auto rows = ComposeRunner::parseStatus(web + "\n" + db);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (ComposeServiceStatus{
                           "shop-web-1", "running", std::nullopt, {"0.0.0.0:8080->80/tcp"}, true}));
    EXPECT_EQ(rows[1], (ComposeServiceStatus{"db", "Running", std::nullopt, {}, false}));
    EXPECT_EQ(
        ComposeRunner::parseStatus(
            R"({"Name":"shop-web-1","Service":"web","Publishers":[{"PublishedPort":5432},{"PublishedPort":99999999999999999999}]})")
            [0],
        (ComposeServiceStatus{"web", "", std::nullopt, {"0.0.0.0:5432->0/tcp"}, false}));
}

} // namespace
} // namespace tidewell
