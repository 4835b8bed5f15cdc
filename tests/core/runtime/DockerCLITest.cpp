#include "core/runtime/DockerCLI.h"

#include "core/runtime/DockerContext.h"
#include "core/support/AtomicFile.h"
#include "support/ScopedVariable.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

// These run the real `docker` tool against a Docker configuration folder of their own: context
// commands need no engine.
namespace tidewell {
namespace {

namespace fs = std::filesystem;
using Commands = std::vector<std::vector<std::string>>;

using testing::ScopedVariable;

class DockerCLITest : public ::testing::Test {
protected:
    testing::TemporaryDirectory folder{"twdk"};
    ScopedVariable config{"DOCKER_CONFIG", (folder / "config").string()};
    ScopedVariable host{"DOCKER_HOST", std::nullopt};
    ScopedVariable context{"DOCKER_CONTEXT", std::nullopt};
    DockerContextOwnershipStore store{folder / "data" / "docker-context-ownership.json"};
    const std::string socket = (folder / "engine.sock").string();

    // The context runner, recording each command it is given.
    Commands commands;
    DockerCLI::Runner recording() {
        return [this](const std::vector<std::string>& arguments) {
            commands.push_back(arguments);
            return DockerCLI::runContextCommand(arguments);
        };
    }
    // The changes among the recorded commands: everything but the two reads.
    Commands changes() const {
        Commands out;
        for (const auto& command : commands) {
            if (command[1] != "show" && command[1] != "ls") {
                out.push_back(command);
            }
        }
        return out;
    }

    std::string configured() {
        return DockerCLI::configuredContext(
            [](const auto& arguments) { return DockerCLI::runContextCommand(arguments); });
    }
    std::string endpoint(const std::string& name) {
        const auto inspected =
            nlohmann::json::parse(DockerCLI::runContextCommand({"context", "inspect", name}));
        return inspected.at(0).at("Endpoints").at("docker").at("Host").get<std::string>();
    }
};

TEST_F(DockerCLITest, FreshInstallThenUninstallRestoresTheDefaultContext) {
    ASSERT_EQ(configured(), "default");
    ASSERT_FALSE(DockerCLI::installedContexts().count("tidewell"));

    DockerCLI::installContext(socket, store, recording());
    EXPECT_EQ(changes(), (Commands{{"context", "create", "tidewell", "--description", "Tidewell",
                                    "--docker", "host=unix://" + socket},
                                   {"context", "use", "tidewell"}}));
    EXPECT_EQ(configured(), "tidewell");
    EXPECT_EQ(endpoint("tidewell"), "unix://" + socket);
    EXPECT_EQ(store.ownership(), (DockerContextOwnership{"default", true}));

    commands.clear();
    EXPECT_TRUE(DockerCLI::uninstallContext(store, recording()));
    EXPECT_EQ(changes(), (Commands{{"context", "use", "default"}, {"context", "rm", "tidewell"}}));
    EXPECT_EQ(configured(), "default");
    EXPECT_EQ(DockerCLI::installedContexts(), std::set<std::string>{"default"});
    EXPECT_FALSE(fs::exists(store.fileURL));
}

TEST_F(DockerCLITest, AContextTheUserMadeIsUpdatedAndNeverDeleted) {
    DockerCLI::runContextCommand({"context", "create", "tidewell", "--docker", "host=unix:///old"});
    DockerCLI::runContextCommand({"context", "create", "work", "--docker", "host=unix:///w"});
    DockerCLI::runContextCommand({"context", "use", "work"});

    DockerCLI::installContext(socket, store, recording());
    EXPECT_EQ(changes()[0][1], "update");
    EXPECT_EQ(endpoint("tidewell"), "unix://" + socket);
    EXPECT_EQ(store.ownership(), (DockerContextOwnership{"work", false}));

    EXPECT_FALSE(DockerCLI::uninstallContext(store));
    EXPECT_EQ(configured(), "work");
    EXPECT_TRUE(DockerCLI::installedContexts().count("tidewell"));
    EXPECT_FALSE(fs::exists(store.fileURL));
}

TEST_F(DockerCLITest, InstallingAgainKeepsWhatTheFirstInstallRemembered) {
    DockerCLI::installContext(socket, store);
    ASSERT_EQ(store.ownership(), (DockerContextOwnership{"default", true}));
    DockerCLI::installContext(socket + "2", store);
    EXPECT_EQ(store.ownership(), (DockerContextOwnership{"default", true}));
    EXPECT_EQ(endpoint("tidewell"), "unix://" + socket + "2");

    // A record with no previous context stays without one while the product's context is active.
    store.remember({std::nullopt, false});
    DockerCLI::installContext(socket, store);
    EXPECT_EQ(store.ownership(), (DockerContextOwnership{std::nullopt, false}));
}

TEST_F(DockerCLITest, UninstallWhileAnotherContextIsConfiguredOnlyRemovesWhatIsOwed) {
    DockerCLI::installContext(socket, store);
    DockerCLI::runContextCommand({"context", "create", "work", "--docker", "host=unix:///w"});
    DockerCLI::runContextCommand({"context", "use", "work"});

    EXPECT_TRUE(DockerCLI::uninstallContext(store, recording()));
    EXPECT_EQ(changes(), (Commands{{"context", "rm", "tidewell"}}));
    EXPECT_EQ(configured(), "work");

    // Nothing recorded and the product's context absent: nothing to run, nothing removed.
    commands.clear();
    EXPECT_FALSE(DockerCLI::uninstallContext(store, recording()));
    EXPECT_EQ(changes(), Commands{});
}

TEST_F(DockerCLITest, UninstallWithNoWayBackRunsNothing) {
    // A fake tool for what the real one cannot be made to do: list no "default" context.
    Commands seen;
    const DockerCLI::Runner runner = [&](const std::vector<std::string>& arguments) {
        seen.push_back(arguments);
        return std::string(arguments[1] == "show" ? "tidewell" : "tidewell\n");
    };
    EXPECT_FALSE(DockerCLI::uninstallContext(store, runner));
    EXPECT_EQ(seen, (Commands{{"context", "show"}, {"context", "ls", "--format", "{{.Name}}"}}));
}

TEST_F(DockerCLITest, RecordFilesThatCannotBeDecodedOrRead) {
    writeFileAtomically(folder / "bad.json", "{not json");
    const DockerContextOwnershipStore bad{folder / "bad.json"};
    DockerCLI::installContext(socket, bad);
    EXPECT_EQ(bad.ownership(), (DockerContextOwnership{"default", true}));

    writeFileAtomically(bad.fileURL, "{not json");
    EXPECT_FALSE(DockerCLI::uninstallContext(bad));
    EXPECT_EQ(configured(), "default");
    EXPECT_TRUE(DockerCLI::installedContexts().count("tidewell"));
    // Only a record that was read is cleared.
    EXPECT_TRUE(fs::exists(bad.fileURL));

    const DockerContextOwnershipStore unreadable{folder / "dir.json"};
    fs::create_directory(unreadable.fileURL);
    EXPECT_THROW(DockerCLI::installContext(socket, unreadable), FileError);
    EXPECT_THROW(DockerCLI::uninstallContext(unreadable), FileError);
    EXPECT_EQ(configured(), "default");
}

TEST_F(DockerCLITest, AFailedRecordWriteRemovesAFreshContextAgain) {
    writeFileAtomically(folder / "blocked", "a file where the record's folder should be");
    const DockerContextOwnershipStore blocked{folder / "blocked" / "ownership.json"};
    EXPECT_THROW(DockerCLI::installContext(socket, blocked), FileError);
    EXPECT_EQ(DockerCLI::installedContexts(), std::set<std::string>{"default"});
    EXPECT_EQ(configured(), "default");

    // A context that was there before is left alone.
    DockerCLI::runContextCommand({"context", "create", "tidewell", "--docker", "host=unix:///old"});
    EXPECT_THROW(DockerCLI::installContext(socket, blocked), FileError);
    EXPECT_TRUE(DockerCLI::installedContexts().count("tidewell"));
    EXPECT_EQ(configured(), "default");
}

// A configuration file the tool cannot load would be replaced by an empty one at the first
// switch, the user's registry logins with it: neither operation runs a command then, and the
// file stays byte for byte. One it loads keeps its logins through both.
TEST_F(DockerCLITest, AConfigurationFileTheToolCannotLoadIsNeverReplaced) {
    const fs::path file = folder / "config/config.json";
    const std::string logins = R"("auths": {"registry.example.com": {"auth": "dXNlcjpwYXNz"}})";
    const struct {
        const char* name;
        std::string bytes;
        bool refused;
    } cases[] = {
        {"a trailing comma", "{" + logins + ",}", true},
        {"a byte order mark", "\xEF\xBB\xBF{" + logins + "}", true},
        {"a list", "[{" + logins + "}]", true},
        {"a member of the wrong type", "{" + logins + R"(, "credHelpers": ["x"]})", true},
        {"empty", "", false},
        {"odd but sound JSON",
         "{" + logins + R"(, "psFormat": "\u00e9\t{{.ID}}", "detachKeys": "ctrl-e,e"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder / "config");
        fs::create_directories(folder / "config");
        writeFileAtomically(file, c.bytes, 0600);
        commands.clear();
        if (c.refused) {
            EXPECT_THROW(DockerCLI::installContext(socket, store, recording()),
                         DockerConfigurationError);
            EXPECT_EQ(changes(), Commands{});
            EXPECT_EQ(readFile(file), c.bytes);
            EXPECT_FALSE(fs::exists(store.fileURL));
            continue;
        }
        DockerCLI::installContext(socket, store, recording());
        EXPECT_EQ(configured(), "tidewell");
        if (!c.bytes.empty()) {
            EXPECT_EQ(nlohmann::json::parse(readFile(file)).at("auths"),
                      nlohmann::json::parse("{" + logins + "}").at("auths"));
            // Broken after the install: the uninstall leaves it and the record alone too.
            const std::string broken = readFile(file) + ",";
            writeFileAtomically(file, broken, 0600);
            commands.clear();
            EXPECT_THROW(DockerCLI::uninstallContext(store, recording()), DockerConfigurationError);
            EXPECT_EQ(changes(), Commands{});
            EXPECT_EQ(readFile(file), broken);
            EXPECT_TRUE(fs::exists(store.fileURL));
            writeFileAtomically(file, broken.substr(0, broken.size() - 1), 0600);
        }
        EXPECT_TRUE(DockerCLI::uninstallContext(store));
        EXPECT_EQ(configured(), "default");
    }
}

TEST(DockerConfigurationFileTest, FollowsDockerConfigElseTheHomeFolder) {
    EXPECT_EQ(DockerCLI::configurationFile({}, "/home/u"), "/home/u/.docker/config.json");
    EXPECT_EQ(DockerCLI::configurationFile({{"DOCKER_CONFIG", ""}}, "/home/u"),
              "/home/u/.docker/config.json");
    EXPECT_EQ(DockerCLI::configurationFile({{"DOCKER_CONFIG", "/etc/dk"}}, "/home/u"),
              "/etc/dk/config.json");
}

TEST_F(DockerCLITest, ToolFailuresComeBackAsSentences) {
    DockerCLI::installContext(socket, store);
    try {
        DockerCLI::runContextCommand({"context", "rm", "tidewell"});
        FAIL() << "removing the context in use succeeded";
    } catch (const DockerCLIError& error) {
        EXPECT_EQ(error.kind(), DockerCLIError::Kind::failed);
        EXPECT_EQ(error.message(), "docker context rm tidewell exited with status 1: context "
                                   "\"tidewell\" is in use, set -f flag to force remove");
    }
    try {
        DockerCLI::run({"context", "use", "nowhere"});
        FAIL() << "using a missing context succeeded";
    } catch (const DockerCLIError& error) {
        EXPECT_EQ(error.command(), "context use nowhere");
        EXPECT_EQ(error.status(), 1);
        EXPECT_NE(error.output().find("nowhere"), std::string::npos) << error.output();
    }
}

TEST_F(DockerCLITest, OverridesCountForTheActiveContextButNeverForTheProductsChanges) {
    DockerCLI::runContextCommand({"context", "create", "work", "--docker", "host=unix:///w"});
    {
        ScopedVariable override("DOCKER_CONTEXT", "work");
        EXPECT_EQ(DockerCLI::activeContext(), "work");
        EXPECT_EQ(configured(), "default");
        DockerCLI::installContext(socket, store);
        EXPECT_EQ(DockerCLI::activeContext(), "work");
        EXPECT_EQ(DockerCLI::contextEnvironmentConflict(DockerCLI::activeContext(), true,
                                                        currentEnvironment()),
                  "DOCKER_CONTEXT");
    }
    EXPECT_EQ(DockerCLI::activeContext(), "tidewell");
    EXPECT_EQ(store.ownership(), (DockerContextOwnership{"default", true}));
    {
        ScopedVariable override("DOCKER_HOST", "unix:///elsewhere.sock");
        EXPECT_EQ(DockerCLI::activeContext(), "default");
        EXPECT_TRUE(DockerCLI::uninstallContext(store));
        EXPECT_EQ(DockerCLI::contextEnvironmentOverride(currentEnvironment()), "DOCKER_HOST");
    }
    EXPECT_EQ(DockerCLI::activeContext(), "default");
    EXPECT_EQ(DockerCLI::installedContexts(), (std::set<std::string>{"default", "work"}));
}

TEST_F(DockerCLITest, ReadersAndTheMissingTool) {
    const DockerCLI::Runner twoNames = [](const auto&) { return std::string("a\nb"); };
    try {
        DockerCLI::configuredContext(twoNames);
        FAIL() << "two names were read as one";
    } catch (const DockerCLIError& error) {
        EXPECT_EQ(error, DockerCLIError::invalidOutput("context show", "a\nb"));
    }
    EXPECT_EQ(DockerCLI::installedContexts(twoNames), (std::set<std::string>{"a", "b"}));

    // A directory and a file without the execute bit are not the tool.
    fs::create_directory(folder / "dir");
    writeFileAtomically(folder / "plain", "#!/bin/sh\n");
    const std::vector<std::string> nowhere = {
        (folder / "missing").string(), (folder / "dir").string(), (folder / "plain").string()};
    EXPECT_THROW(
        {
            try {
                DockerCLI::run({"context", "show"}, std::nullopt, nowhere);
            } catch (const DockerCLIError& error) {
                EXPECT_EQ(error, DockerCLIError::notInstalled());
                throw;
            }
        },
        DockerCLIError);
    EXPECT_EQ(DockerCLI::activeContext(nowhere), std::nullopt);
    EXPECT_EQ(DockerCLI::executablePath(), "/usr/local/bin/docker");
    EXPECT_EQ(
        DockerCLI::executablePath([](const auto& path) { return path != "/usr/local/bin/docker"; }),
        "/opt/homebrew/bin/docker");

    // A tool that fails silently: the sentence ends after the status.
    writeFileAtomically(folder / "fake", "#!/bin/sh\necho \"$DOCKER_HOST\" >&2\nexit 125\n");
    ::chmod((folder / "fake").c_str(), 0755);
    ScopedVariable override("DOCKER_HOST", "");
    try {
        DockerCLI::runContextCommand({"context", "ls"}, {(folder / "fake").string()});
        FAIL() << "status 125 was a success";
    } catch (const DockerCLIError& error) {
        EXPECT_EQ(error.message(), "docker context ls exited with status 125: ");
    }
    EXPECT_EQ(DockerCLI::activeContext({(folder / "fake").string()}), std::nullopt);
}

} // namespace
} // namespace tidewell
