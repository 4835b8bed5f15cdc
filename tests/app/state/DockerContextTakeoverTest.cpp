#include "app/state/RuntimeViewModel.h"
#include "core/runtime/DockerCLI.h"
#include "tests/app/support/RuntimeHarness.h"

#include <QObject>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tidewell {
namespace {

using namespace std::chrono_literals;
using test::RuntimeHarness;

const std::string key = "com.tidewell.dockerContextTakeover";

TEST(DockerContextTakeoverTest, TogglingWhileAnInstallRunsEndsInTheLastChoice) {
    struct Case {
        std::vector<bool> togglesDuringInstall;
        std::vector<std::string> operations;
    };
    const std::vector<Case> cases = {
        {{false, true}, {"install"}},
        {{false}, {"install", "uninstall"}},
        {{}, {"install"}},
    };
    for (const auto& c : cases) {
        RuntimeHarness model;
        model.docker.holdInstalls();
        model->setTakesOverDockerContext(true);
        EXPECT_EQ(model.defaults.values[key], UserDefaultsValue(true));
        ASSERT_TRUE(test::runUntil([&] { return model.docker.runningInstalls() == 1; }));
        for (bool toggle : c.togglesDuringInstall) {
            model->setTakesOverDockerContext(toggle);
        }
        test::drainEvents();
        EXPECT_EQ(model.docker.runningInstalls(), 1) << "one apply at a time";
        model.docker.releaseAll();
        ASSERT_TRUE(
            test::runUntil([&] { return !model->dockerContextPreferenceSequencer().isApplying; }));
        model.settle();
        std::vector<std::string> kinds;
        for (const auto& operation : model.docker.operations()) {
            kinds.push_back(operation.substr(0, operation.find(' ')));
        }
        EXPECT_EQ(kinds, c.operations);
        const bool last = c.togglesDuringInstall.empty() ? true : c.togglesDuringInstall.back();
        EXPECT_EQ(model.defaults.values[key], UserDefaultsValue(last));
        EXPECT_EQ(model->takesOverDockerContext(), last);
    }
}

TEST(DockerContextTakeoverTest, InstallAndRemovalNotices) {
    RuntimeHarness model;
    ASSERT_TRUE(test::finish(model->useDockerContext()));
    EXPECT_EQ(model.docker.operations(), std::vector<std::string>{"install " + model.socket});
    EXPECT_EQ(model->serviceMessage(), "Docker context 'tidewell' is active.");
    EXPECT_EQ(model->isDockerContextInstalled(), true);
    EXPECT_EQ(model->activeDockerContext(), "tidewell");

    model->setTakesOverDockerContext(false);
    model.settle();
    EXPECT_EQ(model->serviceMessage(), "Docker context 'tidewell' removed.");

    // A context the product did not create is left; the takeover is only switched off.
    model.docker.setCreatedByUs(false);
    model->setTakesOverDockerContext(true);
    model.settle();
    model->setTakesOverDockerContext(false);
    model.settle();
    EXPECT_EQ(model->serviceMessage(), "Docker context takeover disabled.");

    // Installed but not selected.
    model.docker.setActiveAfterInstall("other");
    ASSERT_TRUE(test::finish(model->useDockerContext()));
    EXPECT_EQ(model->serviceMessage(), "Docker context configured, but it is not active.");
}

TEST(DockerContextTakeoverTest, AnUnchosenPreferenceAdoptsTheProductsActiveContext) {
    RuntimeHarness model;
    model.docker.setActive("tidewell");
    model.docker.setInstalled({"default", "tidewell"});
    ASSERT_TRUE(test::finish(model->refreshDockerContext(false)));
    EXPECT_TRUE(model->dockerContextTakeoverPreference().isConfigured());
    EXPECT_EQ(model.defaults.values[key], UserDefaultsValue(true));
    EXPECT_FALSE(model->isDockerContextInstalled()) << "not read without the installed check";

    // Enabled, and known not to be installed: adoption installs it.
    model.docker.setActive("default");
    model.docker.setInstalled({"default"});
    ASSERT_TRUE(test::finish(model->adoptDockerContextIfEnabled()));
    EXPECT_EQ(model.docker.operations().size(), 1u);

    // An unreadable list leaves the installed flag unknown and requests nothing.
    RuntimeHarness unknown;
    unknown.defaults.values[key] = true;
    unknown.docker.setInstalled({}, false);
    unknown->dockerContextTakeoverPreference().setIsEnabled(true);
    ASSERT_TRUE(test::finish(unknown->adoptDockerContextIfEnabled()));
    EXPECT_FALSE(unknown->isDockerContextInstalled());
    EXPECT_TRUE(unknown.docker.operations().empty());
}

TEST(DockerContextTakeoverTest, OnlyTheNewestReadStores) {
    RuntimeHarness model;
    model.docker.holdReads();
    model.docker.setActive("older");
    auto older = model->refreshDockerContext(false);
    ASSERT_TRUE(test::runUntil([&] { return model.docker.readsStarted() == 1; }));
    model.docker.setActive("newer");
    auto newer = model->refreshDockerContext(false);
    ASSERT_TRUE(test::runUntil([&] { return model.docker.readsStarted() == 2; }));

    // The newer read answers first; the older one, answering last, must not undo it.
    model.docker.releaseRead(1);
    ASSERT_TRUE(test::finish(newer));
    EXPECT_EQ(model->activeDockerContext(), "newer");
    model.docker.releaseRead(0);
    ASSERT_TRUE(test::finish(older));
    EXPECT_EQ(model->activeDockerContext(), "newer");
    EXPECT_EQ(model->dockerContextRefreshSequencer().latestGeneration, 2u);
}

TEST(DockerContextTakeoverTest, AFailedInstallOrRemovalIsNamed) {
    struct Case {
        const char* name;
        bool install;
        std::string notice;
        std::string active; // as before the failed step
    };
    const Case cases[] = {
        {"install", true, "Docker context not updated: context store is read-only", "default"},
        {"removal", false, "Docker context not removed: context store is read-only", "tidewell"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeHarness model;
        if (!c.install) {
            ASSERT_TRUE(test::finish(model->useDockerContext()));
        }
        model.docker.failInstalls("context store is read-only");
        model.docker.failUninstalls("context store is read-only");
        model->setTakesOverDockerContext(c.install);
        model.settle();
        EXPECT_EQ(model->serviceMessage(), c.notice);
        EXPECT_EQ(model->activeDockerContext(), c.active);
        EXPECT_FALSE(model->dockerContextPreferenceSequencer().isApplying);
    }
}

TEST(DockerContextTakeoverTest, AnOverridingEnvironmentIsNamed) {
    ::setenv("DOCKER_HOST", "unix:///elsewhere.sock", 1);
    RuntimeHarness model;
    model.docker.setActiveAfterInstall("default");
    ASSERT_TRUE(test::finish(model->useDockerContext()));
    ::unsetenv("DOCKER_HOST");
    EXPECT_EQ(model->serviceMessage(),
              "Docker context configured. Unset DOCKER_HOST to make it active.");
}

// Sets environment variables for one test and puts the old values back.
class EnvironmentOverride {
public:
    void set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name.c_str(), value, 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    ~EnvironmentOverride() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The real `docker` tool with a configuration folder of the test's own: the context is created
// and selected, and dropping it brings the user's previous context back.
TEST(DockerContextTakeoverTest, TheRealDockerToolUsesAndDropsTheContext) {
    ASSERT_TRUE(DockerCLI::executablePath()) << "the docker tool is not installed";
    testing::TemporaryDirectory config("twdockercfg");
    EnvironmentOverride environment;
    environment.set("DOCKER_CONFIG", config.path().c_str());
    environment.set("DOCKER_HOST", nullptr);
    environment.set("DOCKER_CONTEXT", nullptr);
    DockerCLI::runContextCommand(
        {"context", "create", "mine", "--docker", "host=unix:///tmp/tidewell-mine.sock"});
    DockerCLI::runContextCommand({"context", "use", "mine"});

    RuntimeHarness model({.realDockerTool = true});
    auto use = model->useDockerContext();
    ASSERT_TRUE(test::runUntil([&] { return use.isReady(); }, 120000));
    EXPECT_EQ(model->serviceMessage(), "Docker context 'tidewell' is active.");
    EXPECT_EQ(DockerCLI::runContextCommand({"context", "show"}), "tidewell");
    EXPECT_EQ(DockerCLI::runContextCommand(
                  {"context", "inspect", "tidewell", "--format", "{{.Endpoints.docker.Host}}"}),
              "unix://" + model.socket);
    EXPECT_EQ(model->activeDockerContext(), "tidewell");
    EXPECT_EQ(model->isDockerContextInstalled(), true);
    // The record of what to restore sits in the test's home, for this configuration folder.
    const auto record =
        DockerContextOwnershipStore::defaultURL(currentEnvironment(), model.home.path());
    EXPECT_EQ(record.string().rfind(model.home.path().string(), 0), 0u);
    const auto ownership = DockerContextOwnershipStore{record}.ownership();
    ASSERT_TRUE(ownership);
    std::ifstream recordFile(record);
    const auto parsed = nlohmann::json::parse(recordFile);
    EXPECT_EQ(parsed.value("previousContext", ""), "mine");
    EXPECT_EQ(parsed.value("removeContextOnUninstall", false), true);

    model->setTakesOverDockerContext(false);
    ASSERT_TRUE(test::runUntil(
        [&] {
            return !model->dockerContextPreferenceSequencer().isApplying &&
                   model->serviceMessage() == "Docker context 'tidewell' removed.";
        },
        120000))
        << model->serviceMessage().value_or("");
    EXPECT_EQ(DockerCLI::runContextCommand({"context", "show"}), "mine");
    EXPECT_EQ(DockerCLI::installedContexts().count("tidewell"), 0u);
    EXPECT_FALSE(std::filesystem::exists(record));
    model.settle();
}

} // namespace
} // namespace tidewell
