#include "core/compose/ComposeProjectDiscovery.h"

#include "core/compose/ContainerGroup.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using Discovery = ComposeProjectDiscovery;
using Labels = std::map<std::string, std::string>;

DockerContainerSummary container(std::string id, std::optional<Labels> labels,
                                 std::optional<std::string> state = std::nullopt) {
    DockerContainerSummary summary;
    summary.id = std::move(id);
    summary.labels = std::move(labels);
    summary.state = std::move(state);
    return summary;
}

Labels compose(const std::string& project, const std::string& service = "",
               const std::string& files = "", const std::string& folder = "") {
    Labels labels{{Discovery::projectLabel, project}};
    if (!service.empty()) {
        labels[Discovery::serviceLabel] = service;
    }
    if (!files.empty()) {
        labels[Discovery::configFilesLabel] = files;
    }
    if (!folder.empty()) {
        labels[Discovery::workingDirLabel] = folder;
    }
    return labels;
}

DiscoveredComposeProject project(std::string name, std::vector<std::string> files,
                                 std::optional<std::filesystem::path> folder = std::nullopt) {
    DiscoveredComposeProject p;
    p.name = std::move(name);
    p.configFiles = std::move(files);
    p.workingDirectory = std::move(folder);
    return p;
}

TEST(ComposeProjectDiscoveryTest, ProjectsFromLabels) {
    const auto projects = Discovery::discover({
        container("1", compose("web", "web", "compose.yml", "/srv/web"), "exited"),
        container("2", compose("db", "db"), std::nullopt),
        container("3", compose("web", "worker", "other.yml", "/elsewhere"), "Running"),
        container("4", compose("")),
        container("5", std::nullopt, "running"),
        container("6", Labels{}, "running"),
        container("7", compose("web", "web")),
        container("8", Labels{{"other", "x"}}),
    });
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects[0].name, "web");
    EXPECT_EQ(projects[0].configFiles, std::vector<std::string>{"compose.yml"});
    EXPECT_EQ(projects[0].workingDirectory, std::filesystem::path("/srv/web"));
    EXPECT_EQ(projects[0].services, (std::vector<std::string>{"web", "worker"}));
    EXPECT_TRUE(projects[0].hasRunningContainer);
    auto db = project("db", {});
    db.services = {"db"};
    EXPECT_EQ(projects[1], db);
    EXPECT_EQ(projects[1].primaryFile(), std::nullopt);
}

TEST(ComposeProjectDiscoveryTest, ResolvingFiles) {
    EXPECT_EQ(Discovery::parseConfigFiles(" a.yml , ,b.yml,"),
              (std::vector<std::string>{"a.yml", "b.yml"}));
    EXPECT_EQ(Discovery::parseConfigFiles("\ta b.yml\t"), std::vector<std::string>{"a b.yml"});

    const auto app = project("app", {"a.yml", "../shared/c.yml", "/opt/x/./y.yml"}, "/srv/app");
    EXPECT_EQ(Discovery::resolvedFiles(app),
              (std::vector<std::filesystem::path>{"/srv/app/a.yml", "/srv/shared/c.yml",
                                                  "/opt/x/y.yml"}));
    EXPECT_EQ(Discovery::resolvedPrimaryFile(app), std::filesystem::path("/srv/app/a.yml"));

    const auto relative = project("rel", {"a.yml"});
    EXPECT_TRUE(Discovery::resolvedFiles(relative).empty());
    EXPECT_EQ(Discovery::stack(relative), std::nullopt);

    const auto mixed = project("mixed", {"rel.yml", "/abs/compose.yml"});
    EXPECT_EQ(Discovery::resolvedFiles(mixed),
              std::vector<std::filesystem::path>{"/abs/compose.yml"});
    EXPECT_EQ(Discovery::resolvedPrimaryFile(mixed), std::nullopt);
    const auto stack = Discovery::stack(mixed);
    ASSERT_TRUE(stack.has_value());
    EXPECT_EQ(stack->id, Discovery::deterministicID(project("mixed", {})));
    EXPECT_EQ(stack->fileURL, std::filesystem::path("/abs/compose.yml"));

    const auto appStack = Discovery::stack(app);
    ASSERT_TRUE(appStack.has_value());
    EXPECT_EQ(appStack->name, "app");
    EXPECT_EQ(appStack->overrideFiles,
              (std::vector<std::filesystem::path>{"/srv/shared/c.yml", "/opt/x/y.yml"}));
}

TEST(ComposeProjectDiscoveryTest, DeterministicIdentifiers) {
    const auto demo = project("demo", {"/srv/demo/compose.yaml"});
    const Uuid id = Discovery::deterministicID(demo);
    EXPECT_EQ(id, Discovery::deterministicID(demo));
    // SHA-256("demo\0/srv/demo/compose.yaml"), first 16 bytes, version and variant bits set.
    EXPECT_EQ(id.text(), "A555DA74-5483-4DFC-AA35-20019F0DD9C1");
    const std::string text = id.text();
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    EXPECT_NE(id, Discovery::deterministicID(project("demo2", {"/srv/demo/compose.yaml"})));
    EXPECT_NE(id, Discovery::deterministicID(project("demo", {"/srv/demo/compose.yml"})));
    EXPECT_EQ(id, Discovery::deterministicID(project("demo", {"compose.yaml"}, "/srv/demo")));
}

TEST(ComposeProjectDiscoveryTest, Merging) {
    const auto demo = project("demo", {"/srv/demo/compose.yaml"});
    const auto other = project("other", {"compose.yml"}, "/srv/other");
    const auto unresolvable = project("loose", {"compose.yml"});
    const ComposeStack sameFile(Uuid::random(), "demo", "/srv/demo/./compose.yaml");
    const ComposeStack elsewhere(Uuid::random(), "demo", "/home/me/demo/compose.yaml");
    const ComposeStack capital(Uuid::random(), "Demo", "/srv/demo/compose.yaml");

    EXPECT_EQ(Discovery::merge({sameFile}, {demo}), std::vector<ComposeStack>{sameFile});
    EXPECT_EQ(Discovery::merge({elsewhere}, {demo}),
              (std::vector<ComposeStack>{elsewhere, *Discovery::stack(demo)}));
    EXPECT_EQ(Discovery::merge({capital}, {demo}).size(), 2u);
    // Without a resolvable primary file a registered stack of the same name covers the project.
    EXPECT_EQ(
        Discovery::merge({ComposeStack(Uuid::random(), "loose", "/x.yml")}, {unresolvable}).size(),
        1u);
    EXPECT_EQ(Discovery::merge({}, {demo, unresolvable, other}),
              (std::vector<ComposeStack>{*Discovery::stack(demo), *Discovery::stack(other)}));
}

// The label joins the files with commas, so a folder named with one reads back as other paths;
// the registered stack whose files read back the same way is still the project.
TEST(ComposeProjectDiscoveryTest, MergingFilesInAFolderNamedWithAComma) {
    const std::string folder = "/srv/Shop, v2";
    const auto shop =
        project("shop-v2", Discovery::parseConfigFiles(folder + "/compose.yaml"), folder);
    const auto withOverride = project(
        "shop-v2", Discovery::parseConfigFiles(folder + "/compose.yaml," + folder + "/dev.yaml"),
        folder);
    const ComposeStack registered(Uuid::random(), "shop-v2", folder + "/./compose.yaml");
    const ComposeStack overridden(Uuid::random(), "shop-v2", folder + "/compose.yaml",
                                  {folder + "/dev.yaml"});
    const ComposeStack otherName(Uuid::random(), "shop", folder + "/compose.yaml");
    const ComposeStack otherFolder(Uuid::random(), "shop-v2", "/srv/Shop, v3/compose.yaml");

    EXPECT_EQ(Discovery::merge({registered}, {shop}), std::vector<ComposeStack>{registered});
    EXPECT_EQ(Discovery::merge({overridden}, {withOverride}),
              std::vector<ComposeStack>{overridden});
    // Anything else stays a project of its own.
    EXPECT_EQ(Discovery::merge({registered}, {withOverride}).size(), 2u);
    EXPECT_EQ(Discovery::merge({otherName}, {shop}).size(), 2u);
    EXPECT_EQ(Discovery::merge({otherFolder}, {shop}).size(), 2u);
}

TEST(ContainerGroupTest, Grouping) {
    EXPECT_TRUE(ContainerGroup::grouped({}).empty());
    const auto shop1 = container("1", compose("shop"));
    const auto none = container("2", std::nullopt);
    const auto blog = container("3", compose("blog"));
    const auto shop2 = container("4", compose("shop"));
    const auto empty = container("5", compose(""));
    const auto groups = ContainerGroup::grouped({shop1, none, blog, shop2, empty});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], (ContainerGroup{"blog", {blog}}));
    EXPECT_EQ(groups[1], (ContainerGroup{"shop", {shop1, shop2}}));
    EXPECT_EQ(groups[2], (ContainerGroup{std::nullopt, {none, empty}}));
    EXPECT_EQ(groups[2].id(), "__standalone");
    EXPECT_EQ(groups[2].title(), "Standalone");
    EXPECT_EQ(groups[1].id(), "shop");

    std::vector<std::string> order;
    for (const auto& group :
         ContainerGroup::grouped({container("a", compose("b")), container("b", compose("A")),
                                  container("c", compose("a"))})) {
        order.push_back(group.title());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"A", "a", "b"}));
}

} // namespace
} // namespace tidewell
