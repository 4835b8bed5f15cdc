#include "core/runtime/DockerContext.h"

#include "core/runtime/DockerCLI.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using Commands = std::vector<std::vector<std::string>>;

TEST(DockerContextTest, NameLinesKeepOnlyPlainNames) {
    EXPECT_EQ(DockerContext::parsedContextNames(
                  "  default \n\ntidewell\r\nlab-arm64\u2028my_ctx.v2+x\x0b"
                  "Gr\xc3\xbc\xc3\x9f"
                  "e\n\xd9\xa3rd\ndefault *\n-leading\nin ner\n\t\xe3\x80\x80tab\n_under\n"
                  "default\n\xe2\x9c\x93ok"),
              (std::vector<std::string>{"default", "tidewell", "lab-arm64", "my_ctx.v2+x",
                                        "Gr\xc3\xbc\xc3\x9f"
                                        "e",
                                        "\xd9\xa3rd", "tab", "default"}));
    EXPECT_EQ(DockerContext::contextName(" tidewell \n"), "tidewell");
    EXPECT_EQ(DockerContext::contextName("a\nb"), std::nullopt);
    EXPECT_EQ(DockerContext::contextName(""), std::nullopt);
    EXPECT_EQ(DockerContext::contextNames(""), std::set<std::string>{});
    EXPECT_EQ(DockerContext::contextNames("a\nb\na"), (std::set<std::string>{"a", "b"}));
    EXPECT_TRUE(DockerContext::contextExists("default\ntidewell\n"));
    EXPECT_FALSE(DockerContext::contextExists("default\ntidewell *\n"));
}

TEST(DockerContextTest, InstallCommandsCreateOrUpdateThenUse) {
    EXPECT_EQ(DockerContext::installCommands("/Users/me/.socktainer/container.sock", false),
              (Commands{{"context", "create", "tidewell", "--description", "Tidewell", "--docker",
                         "host=unix:///Users/me/.socktainer/container.sock"},
                        {"context", "use", "tidewell"}}));
    EXPECT_EQ(DockerContext::installCommands("/s", true)[0][1], "update");
}

TEST(DockerContextTest, UninstallCommandsSwitchBeforeRemoving) {
    const std::set<std::string> all = {"default", "tidewell", "work"};
    const struct {
        const char* name;
        std::optional<std::string> active, previous;
        std::set<std::string> available;
        bool remove;
        Commands expected;
    } cases[] = {
        {"back to the previous context and remove",
         "tidewell",
         "work",
         all,
         true,
         {{"context", "use", "work"}, {"context", "rm", "tidewell"}}},
        {"previous gone: default", "tidewell", "gone", all, false, {{"context", "use", "default"}}},
        {"no previous and no default",
         "tidewell",
         std::nullopt,
         {"tidewell"},
         true,
         {{"context", "rm", "tidewell"}}},
        {"nothing to do", "tidewell", std::nullopt, {"tidewell"}, false, {}},
        {"another context active", "work", "default", all, true, {{"context", "rm", "tidewell"}}},
        {"removal owed but context gone", "work", "default", {"default", "work"}, true, {}},
        {"no active context known", std::nullopt, "default", all, false, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DockerContext::uninstallCommands(c.active, c.previous, c.available, c.remove),
                  c.expected)
            << c.name;
    }
}

TEST(DockerContextTest, ConflictAndAdoptionRules) {
    EXPECT_EQ(DockerContext::conflictingContext("work", true), "work");
    EXPECT_EQ(DockerContext::conflictingContext("work", false), std::nullopt);
    EXPECT_EQ(DockerContext::conflictingContext("tidewell", true), std::nullopt);
    EXPECT_EQ(DockerContext::conflictingContext(std::nullopt, true), std::nullopt);

    EXPECT_TRUE(DockerContext::shouldAdopt("work", false, true));
    EXPECT_FALSE(DockerContext::shouldAdopt("work", std::nullopt, true));
    EXPECT_FALSE(DockerContext::shouldAdopt("work", true, true));
    EXPECT_FALSE(DockerContext::shouldAdopt("work", false, false));
}

TEST(DockerContextTest, EnvironmentOverrides) {
    using Env = DockerCLI::Environment;
    EXPECT_EQ(DockerCLI::contextEnvironmentOverride({}), std::nullopt);
    EXPECT_EQ(
        DockerCLI::contextEnvironmentOverride(Env{{"DOCKER_HOST", ""}, {"DOCKER_CONTEXT", ""}}),
        std::nullopt);
    EXPECT_EQ(
        DockerCLI::contextEnvironmentOverride(Env{{"DOCKER_HOST", ""}, {"DOCKER_CONTEXT", "work"}}),
        "DOCKER_CONTEXT");
    EXPECT_EQ(DockerCLI::contextEnvironmentOverride(
                  Env{{"DOCKER_HOST", "tcp://h:2375"}, {"DOCKER_CONTEXT", "work"}}),
              "DOCKER_HOST");

    const Env host = {{"DOCKER_HOST", "unix:///x.sock"}};
    EXPECT_EQ(DockerCLI::contextEnvironmentConflict("tidewell", true, host), std::nullopt);
    EXPECT_EQ(DockerCLI::contextEnvironmentConflict("tidewell", std::nullopt, host), "DOCKER_HOST");
    EXPECT_EQ(DockerCLI::contextEnvironmentConflict("tidewell", false, host), "DOCKER_HOST");
    EXPECT_EQ(DockerCLI::contextEnvironmentConflict("default", true, host), "DOCKER_HOST");
    EXPECT_EQ(DockerCLI::contextEnvironmentConflict("default", true, {}), std::nullopt);
}

TEST(DockerContextTest, ErrorSentences) {
    EXPECT_EQ(DockerCLIError::failed("context use x", 125, "").message(),
              "docker context use x exited with status 125: ");
    EXPECT_EQ(DockerCLIError::invalidOutput("context show", "a\nb").message(),
              "docker context show returned unexpected output: a\nb");
    EXPECT_EQ(DockerCLIError::notInstalled().message(),
              "docker CLI not found in /usr/local/bin/docker, /opt/homebrew/bin/docker, "
              "/usr/bin/docker");
    EXPECT_EQ(DockerCLIError::notInstalled().rendering(), "notInstalled");
}

} // namespace
} // namespace tidewell
