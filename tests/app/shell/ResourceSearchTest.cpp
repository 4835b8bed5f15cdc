#include "app/shell/ResourceSearch.h"

#include "app/support/QtPrinting.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using Field = std::optional<QString>;

TEST(ResourceSearchTest, MatchesTrimmedQueryAsCaseInsensitiveSubstring) {
    struct Case {
        QString query;
        bool expected;
    };
    const Case cases[] = {
        {"NGINX", true},  {"nginx", true},          {"  nginx \n", true},
        {"latest", true}, {"ngin x", false},        {"redis", false},
        {"x:l", true},    {"\tNgInX:LaTeSt", true}, {"nginx:latest!", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResourceSearch::matches(c.query, {Field("nginx:latest")}), c.expected)
            << c.query.toStdString();
    }
}

TEST(ResourceSearchTest, BlankQueryMatchesEverythingEvenWithoutFields) {
    for (const QString& blank : {QString(), QString("   "), QString(" \n\t\r\n ")}) {
        EXPECT_TRUE(ResourceSearch::matches(blank, {Field(), Field()}));
        EXPECT_TRUE(ResourceSearch::matches(blank, std::initializer_list<Field>{}));
    }
}

TEST(ResourceSearchTest, NeverMatchesThroughAbsentOrEmptyFields) {
    EXPECT_FALSE(ResourceSearch::matches("a", std::initializer_list<Field>{}));
    EXPECT_FALSE(ResourceSearch::matches("a", {Field(), Field(""), Field("bcd")}));
    EXPECT_TRUE(ResourceSearch::matches("c", {Field(), Field(""), Field("bcd")}));
    // Marks are not ignored, only letter case.
    EXPECT_FALSE(ResourceSearch::matches("cafe", {Field("Café")}));
    EXPECT_TRUE(ResourceSearch::matches("CAFÉ", {Field("café")}));
    EXPECT_TRUE(ResourceSearch::matches(
        "db", {std::optional<std::string>(), std::optional<std::string>("postgres-db")}));
}

DockerContainerSummary container(std::string id, std::string name, std::string image,
                                 std::optional<std::string> project = std::nullopt,
                                 std::optional<std::string> service = std::nullopt) {
    DockerContainerSummary summary;
    summary.id = std::move(id);
    summary.names = std::vector<std::string>{"/" + name};
    summary.image = std::move(image);
    if (project || service) {
        summary.labels = std::map<std::string, std::string>{};
        if (project) {
            (*summary.labels)["com.docker.compose.project"] = *project;
        }
        if (service) {
            (*summary.labels)["com.docker.compose.service"] = *service;
        }
    }
    return summary;
}

class ContainerGroupsSearch : public ::testing::Test {
protected:
    ContainerGroupsSearch() {
        groups = {
            ContainerGroup{"shop",
                           {container("a1", "shop-web-1", "nginx:latest", "shop", "web"),
                            container("a2", "shop-db-1", "postgres:16", "shop", "db"),
                            container("a3", "shop-cache-1", "redis:7", "shop", "cache")}},
            ContainerGroup{std::nullopt, {container("b1", "scratch", "busybox")}},
        };
    }
    std::vector<ContainerGroup> groups;
};

TEST_F(ContainerGroupsSearch, KeepsOnlyMatchingContainersAndDropsEmptiedGroups) {
    const auto result = ResourceSearch::containerGroups(groups, "postgres");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].project, "shop");
    ASSERT_EQ(result[0].containers.size(), 1u);
    EXPECT_EQ(result[0].containers[0].id, "a2");
}

TEST_F(ContainerGroupsSearch, SearchesNameImageIdServiceAndProject) {
    struct Case {
        QString query;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"SCRATCH", {"b1"}},          // name
        {"busybox", {"b1"}},          // image
        {"a3", {"a3"}},               // id
        {"cache", {"a3"}},            // service (and name)
        {"shop", {"a1", "a2", "a3"}}, // project
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> ids;
        for (const ContainerGroup& group : ResourceSearch::containerGroups(groups, c.query)) {
            for (const auto& kept : group.containers) {
                ids.push_back(kept.id);
            }
        }
        EXPECT_EQ(ids, c.ids) << c.query.toStdString();
    }
}

TEST_F(ContainerGroupsSearch, EmptyQueryKeepsEveryNonEmptyGroupUnchanged) {
    std::vector<ContainerGroup> withEmpty = groups;
    withEmpty.push_back(ContainerGroup{"hollow", {}});
    EXPECT_EQ(ResourceSearch::containerGroups(withEmpty, "  "), groups);
}

} // namespace
} // namespace tidewell
