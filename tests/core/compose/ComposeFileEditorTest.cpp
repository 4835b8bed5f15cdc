#include "core/compose/ComposeFileEditor.h"

#include "core/compose/ComposeProcess.h"
#include "core/runtime/ProcessRunner.h"
#include "core/support/AtomicFile.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

#include <functional>
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

namespace tidewell {
namespace {

using EditError = ComposeFileEditor::EditError;

std::string fixture(const std::string& name) {
    return readFile(std::string(TIDEWELL_FIXTURES_DIR) + "/compose/editor/" + name);
}

std::string withCRLF(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += "\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

ComposePortMapping port(std::optional<std::int64_t> host, std::int64_t container,
                        std::optional<std::string> transport = std::nullopt,
                        std::optional<std::string> ip = std::nullopt) {
    return ComposePortMapping(std::move(ip), host, container, std::move(transport));
}

ComposeVolumeMount volume(const std::string& text) {
    return *ComposeVolumeMount::parse(text);
}

EditError editError(const std::function<void()>& edit) {
    return testing::thrownError(edit, EditError::malformedDocument("<none>"));
}

using Edit = std::function<std::string(std::string_view)>;

// The items of services.<service>.<key> as a real YAML reader sees them (scalars by value, other
// nodes as "<node>"); empty when the key is missing or null. Fails the test when the text is
// not YAML at all.
std::vector<std::string> yamlItems(const std::string& text, const std::string& service,
                                   const std::string& key) {
    std::vector<std::string> out;
    try {
        const YAML::Node root = YAML::Load(text);
        const YAML::Node sequence = root["services"][service][key];
        if (!sequence || sequence.IsNull()) {
            return out;
        }
        EXPECT_TRUE(sequence.IsSequence()) << text;
        for (const YAML::Node& item : sequence) {
            out.push_back(item.IsScalar() ? item.Scalar() : "<node>");
        }
    } catch (const YAML::Exception& error) {
        ADD_FAILURE() << "not YAML (" << error.what() << "):\n" << text;
    }
    return out;
}

void expectYaml(const std::string& text) {
    try {
        YAML::Load(text);
    } catch (const YAML::Exception& error) {
        ADD_FAILURE() << "not YAML (" << error.what() << "):\n" << text;
    }
}

struct GoldenCase {
    const char* golden;
    Edit edit;
};

// Each edit of a file shaped like a real one (comments, blank lines, anchors, flow and block
// lists, a quoted key, other top-level keys) changes only its own lines; the golden files hold
// the whole expected result, so any other byte that moved fails the comparison. The same holds
// for the file with CRLF line ends, whose inserted lines must end in CRLF too.
TEST(ComposeFileEditorTest, EditsChangeOnlyTheirOwnLines) {
    const std::vector<GoldenCase> cases = {
        {"shop.add-port-web.yaml",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(8080, 80), "web", t); }},
        {"shop.remove-port-web.yaml",
         [](std::string_view t) {
             return ComposeFileEditor::removePort(port(443, 443), "web", t);
         }},
        {"shop.add-port-api.yaml",
         [](std::string_view t) {
             return ComposeFileEditor::addPort(port(std::nullopt, 9000), "api", t);
         }},
        {"shop.remove-volume-web.yaml",
         [](std::string_view t) {
             return ComposeFileEditor::removeVolume(volume("/usr/share/nginx/html"), "web", t);
         }},
        {"shop.add-volume-worker.yaml",
         [](std::string_view t) {
             return ComposeFileEditor::addVolume(volume("./jobs:/jobs"), "worker", t);
         }},
        {"shop.add-volume-db.yaml",
         [](std::string_view t) {
             return ComposeFileEditor::addVolume(volume("./my data:/backup"), "db", t);
         }},
    };
    const std::string input = fixture("shop.yaml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        const std::string expected = fixture(c.golden);
        EXPECT_EQ(c.edit(input), expected);
        EXPECT_EQ(c.edit(withCRLF(input)), withCRLF(expected));
        expectYaml(expected);
    }
}

TEST(ComposeFileEditorTest, AddingWhatIsThereReturnsTheSameBytes) {
    const std::string input = fixture("shop.yaml");
    // A wanted port without host port matches any host port; tcp counts as the default.
    EXPECT_EQ(ComposeFileEditor::addPort(port(std::nullopt, 80), "web", input), input);
    EXPECT_EQ(ComposeFileEditor::addPort(port(443, 443, "tcp"), "web", input), input);
    EXPECT_EQ(ComposeFileEditor::addPort(port(9229, 9229), "api", input), input);
    // Volumes are the same entry by target alone.
    EXPECT_EQ(ComposeFileEditor::addVolume(volume("other:/usr/share/nginx/html"), "web", input),
              input);
    const std::string crlf = withCRLF(input);
    EXPECT_EQ(ComposeFileEditor::addPort(port(80, 80), "web", crlf), crlf);
}

TEST(ComposeFileEditorTest, RefusalsOnTheShopFile) {
    const std::string input = fixture("shop.yaml");
    EXPECT_EQ(editError([&] { ComposeFileEditor::addPort(port(5433, 5432), "db", input); }),
              EditError::malformedDocument("ports entry 'target: 5432' uses long syntax"));
    EXPECT_EQ(editError([&] { ComposeFileEditor::removePort(port(5432, 5432), "db", input); }),
              EditError::malformedDocument("ports entry 'target: 5432' uses long syntax"));
    // A quoted key is not read, so editing beside it would miss it or write the key twice.
    EXPECT_EQ(
        editError([&] { ComposeFileEditor::removeVolume(volume("api-data:/data"), "api", input); }),
        EditError::malformedDocument("volumes is written with a quoted or spaced key"));
    EXPECT_EQ(editError([&] { ComposeFileEditor::addPort(port(1, 1), "Web", input); }),
              EditError::serviceNotFound("Web"));
    // The comment after an item is not part of it.
    const std::string removed = ComposeFileEditor::removePort(port(8081, 8081), "web", input);
    EXPECT_EQ(yamlItems(removed, "web", "ports"), (std::vector<std::string>{"80:80", "443:443"}));
    EXPECT_EQ(removed.find("# metrics"), std::string::npos);
}

// A flow list keeps its brackets when its last item goes, so that an add into an empty list and
// the remove after it give back the line the user wrote.
TEST(ComposeFileEditorTest, RemovingTheLastFlowItemLeavesAnEmptyList) {
    std::string text = fixture("shop.yaml");
    text = ComposeFileEditor::removePort(port(3000, 3000), "api", text);
    EXPECT_NE(text.find("    ports: [\"9229:9229\"]  # debug\n"), std::string::npos);
    text = ComposeFileEditor::removePort(port(std::nullopt, 9229), "api", text);
    EXPECT_NE(text.find("    build: ./api\n    ports: []  # debug\n    \"volumes\":\n"),
              std::string::npos);
    EXPECT_EQ(yamlItems(text, "api", "ports"), std::vector<std::string>{});
}

struct TextCase {
    const char* name;
    std::string input;
    Edit edit;
    std::string expected;
};

TEST(ComposeFileEditorTest, WorkedExamples) {
    const std::string example1 = "services:\n"
                                 "  web:\n"
                                 "    image: nginx\n"
                                 "    ports:\n"
                                 "      - '80:80'\n"
                                 "\n"
                                 "  db:\n"
                                 "    image: postgres\n";
    const std::string example2 = "services:\n"
                                 "  web:\n"
                                 "    image: nginx\n"
                                 "    # storage follows\n"
                                 "  db:\n";
    const std::string example4 = "services:\n"
                                 "  web:\n"
                                 "    ports: ['80:80', '443:443']  # public\n";
    const std::vector<TextCase> cases = {
        {"block add", example1,
         [](std::string_view t) { return ComposeFileEditor::addPort(port(8080, 80), "web", t); },
         "services:\n  web:\n    image: nginx\n    ports:\n      - '80:80'\n      - \"8080:80\"\n"
         "\n  db:\n    image: postgres\n"},
        {"block add of a port without host port", example1,
         [](std::string_view t) {
             return ComposeFileEditor::addPort(port(std::nullopt, 80), "web", t);
         },
         example1},
        {"block remove of the only item", example1,
         [](std::string_view t) { return ComposeFileEditor::removePort(port(80, 80), "web", t); },
         "services:\n  web:\n    image: nginx\n\n  db:\n    image: postgres\n"},
        {"key created", example2,
         [](std::string_view t) {
             return ComposeFileEditor::addVolume(volume("./html:/usr/share/nginx/html"), "web", t);
         },
         "services:\n  web:\n    image: nginx\n    volumes:\n      - ./html:/usr/share/nginx/html\n"
         "    # storage follows\n  db:\n"},
        {"empty block with indent 4", "services:\n    web:\n",
         [](std::string_view t) {
             return ComposeFileEditor::addPort(port(std::nullopt, 3000), "web", t);
         },
         "services:\n    web:\n        ports:\n            - \"3000\"\n"},
        {"flow add", example4,
         [](std::string_view t) { return ComposeFileEditor::addPort(port(8080, 80), "web", t); },
         "services:\n  web:\n    ports: ['80:80', '443:443', \"8080:80\"]  # public\n"},
        {"flow remove", example4,
         [](std::string_view t) { return ComposeFileEditor::removePort(port(80, 80), "web", t); },
         "services:\n  web:\n    ports: ['443:443']  # public\n"},
        {"flow spacing is kept", "services:\n  web:\n    ports: [ 80 , 443 ]\n",
         [](std::string_view t) {
             return ComposeFileEditor::addPort(port(std::nullopt, 8080), "web", t);
         },
         "services:\n  web:\n    ports: [ 80 , 443, \"8080\" ]\n"},
        {"empty flow", "services:\n  web:\n    ports: [ ]\n",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(1, 2), "web", t); },
         "services:\n  web:\n    ports: [\"1:2\" ]\n"},
        {"null key gets its first item", "services:\n  web:\n    ports:\n    image: x\n",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(1, 2), "web", t); },
         "services:\n  web:\n    ports:\n      - \"1:2\"\n    image: x\n"},
        {"compact sequence", "services:\n  web:\n    ports:\n    - '80:80'\n",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(1, 2), "web", t); },
         "services:\n  web:\n    ports:\n    - '80:80'\n    - \"1:2\"\n"},
        {"no final line feed", "services:\n  web:\n    image: x",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(1, 2), "web", t); },
         "services:\n  web:\n    image: x\n    ports:\n      - \"1:2\""},
        {"several final line feeds", "services:\n  web:\n    image: x\n\n\n",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(1, 2), "web", t); },
         "services:\n  web:\n    image: x\n    ports:\n      - \"1:2\"\n\n\n"},
        {"remove by container port whatever the host port",
         "services:\n  web:\n    ports:\n      - 8080:80/tcp\n      - 9090:80/udp\n",
         [](std::string_view t) {
             return ComposeFileEditor::removePort(port(std::nullopt, 80, "udp"), "web", t);
         },
         "services:\n  web:\n    ports:\n      - 8080:80/tcp\n"},
        {"remove 8080:80/tcp removes 8080:80",
         "services:\n  web:\n    ports:\n      - 8080:80\n      # keep me\n      - ${P}:81\n",
         [](std::string_view t) {
             return ComposeFileEditor::removePort(port(8080, 80, "tcp"), "web", t);
         },
         "services:\n  web:\n    ports:\n      # keep me\n      - ${P}:81\n"},
        {"the last item takes its key along; a shallower comment between them stays",
         "services:\n  web:\n    ports:\n # note\n    - '80:80'\n    image: x\n",
         [](std::string_view t) { return ComposeFileEditor::removePort(port(80, 80), "web", t); },
         "services:\n  web:\n # note\n    image: x\n"},
        {"volumes match by target", "services:\n  web:\n    volumes:\n      - ./a:/data\n",
         [](std::string_view t) {
             return ComposeFileEditor::removeVolume(volume("./b:/data"), "web", t);
         },
         "services:\n  web:\n"},
        {"only the first of two keys", "services:\n  web:\n    ports: [1]\n    ports: [2]\n",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(3, 3), "web", t); },
         "services:\n  web:\n    ports: [1, \"3:3\"]\n    ports: [2]\n"},
        {"db does not match db2 or dbx",
         "services:\n  db2:\n    image: a\n  dbx:\n    image: b\n  db:\n    image: c\n",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(1, 1), "db", t); },
         "services:\n  db2:\n    image: a\n  dbx:\n    image: b\n  db:\n    image: c\n"
         "    ports:\n      - \"1:1\"\n"},
        {"a deeper ports key is never taken",
         "services:\n  web:\n    image: x\n    labels:\n      ports: [1]\n",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(1, 1), "web", t); },
         "services:\n  web:\n    image: x\n    labels:\n      ports: [1]\n    ports:\n"
         "      - \"1:1\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.edit(c.input), c.expected);
        expectYaml(c.expected);
    }
}

// Whether the real `docker compose config -q` accepts the text as a project's compose file; the
// tool's output when it does not.
std::optional<std::string> composeRefusal(const std::string& text) {
    testing::TemporaryDirectory folder;
    writeFileAtomically(folder / "compose.yaml", text);
    auto environment = currentEnvironment();
    // The CLI plugins of this machine, not a test's stand-in.
    environment["DOCKER_CONFIG"] = (folder / "docker").string();
    const auto run =
        ComposeProcess::run("/usr/local/bin/docker",
                            {"compose", "--project-directory", folder.path().string(), "--file",
                             (folder / "compose.yaml").string(), "config", "-q"},
                            environment, true);
    if (run.status == 0) {
        return std::nullopt;
    }
    return run.output;
}

// Emptying a list the user wrote leaves a key Compose accepts, the user's comments where they
// were; only a bare key, as the editor writes one (comments may follow its items), goes with its
// last item. Each case edits a service of its own in one file, which Compose itself then checks.
TEST(ComposeFileEditorTest, AnEmptiedListIsOneComposeAccepts) {
    struct Case {
        const char* service;
        std::string list; // the key's lines in the file
        std::string after;
    };
    const std::vector<Case> cases = {
        {"comment-on-key", "    ports: # none yet\n      - \"8080:80\"\n",
         "    ports: [] # none yet\n"},
        {"comment-before", "    ports:\n      # public\n      - \"8080:80\"\n",
         "    ports: []\n      # public\n"},
        {"commented-out-after", "    ports:\n      - \"8080:80\"\n      # - \"443:443\"\n",
         "      # - \"443:443\"\n"},
        {"bare-key", "    ports:\n      - \"8080:80\"\n", ""},
    };
    std::string text = "services:\n";
    std::string expected = "services:\n";
    for (const Case& c : cases) {
        const std::string head = "  " + std::string(c.service) + ":\n    image: nginx\n";
        text += head + c.list + "    restart: always\n";
        expected += head + c.after + "    restart: always\n";
    }
    EXPECT_EQ(composeRefusal(text), std::nullopt);
    for (const Case& c : cases) {
        text = ComposeFileEditor::removePort(port(8080, 80), c.service, text);
    }
    EXPECT_EQ(text, expected);
    EXPECT_EQ(composeRefusal(text), std::nullopt);

    // A key the user left empty takes an added item under its comment, and keeps its line when
    // the item goes again.
    const std::string noneYet = "services:\n  web:\n    image: nginx\n    ports: # none yet\n";
    const std::string added = ComposeFileEditor::addPort(port(8080, 80), "web", noneYet);
    EXPECT_EQ(added, noneYet + "      - \"8080:80\"\n");
    EXPECT_EQ(ComposeFileEditor::removePort(port(8080, 80), "web", added),
              "services:\n  web:\n    image: nginx\n    ports: [] # none yet\n");
}

// The services of the text as the real `docker compose config` resolves them, merge keys
// applied.
YAML::Node resolvedServices(const std::string& text) {
    testing::TemporaryDirectory folder;
    writeFileAtomically(folder / "compose.yaml", text);
    auto environment = currentEnvironment();
    environment["DOCKER_CONFIG"] = (folder / "docker").string();
    const auto run = ComposeProcess::run("/usr/local/bin/docker",
                                         {"compose", "--project-directory", folder.path().string(),
                                          "--file", (folder / "compose.yaml").string(), "config"},
                                         environment, true);
    EXPECT_EQ(run.status, 0) << run.output;
    return YAML::Load(run.output)["services"];
}

// The ports of a resolved service, "published:target" each.
std::vector<std::string> portsOf(const YAML::Node& service) {
    std::vector<std::string> out;
    for (const auto& item : service["ports"]) {
        out.push_back(item["published"].as<std::string>() + ":" + item["target"].as<std::string>());
    }
    return out;
}

std::vector<std::string> resolvedPorts(const std::string& text, const std::string& service) {
    return portsOf(resolvedServices(text)[service]);
}

// A service that takes keys from a merge (`<<: *base`) may take its ports from there: a key of
// its own hides the merged one whole. Creating that key would drop the merged ports, and removing
// it would bring them back, so the editor does neither; within a key of its own, edits change
// just the entry, as Compose resolves the file.
TEST(ComposeFileEditorTest, EditsNeverUncoverOrHideMergedEntries) {
    const std::string text = "x-base: &base\n"
                             "  image: nginx\n"
                             "  ports:\n"
                             "    - \"80:80\"\n"
                             "services:\n"
                             "  inherits:\n"
                             "    <<: *base\n"
                             "  overrides:\n"
                             "    <<: *base\n"
                             "    ports:\n"
                             "      - \"81:80\"\n";
    ASSERT_EQ(resolvedPorts(text, "inherits"), std::vector<std::string>{"80:80"});
    ASSERT_EQ(resolvedPorts(text, "overrides"), std::vector<std::string>{"81:80"});

    EXPECT_EQ(editError([&] { ComposeFileEditor::addPort(port(82, 80), "inherits", text); }),
              EditError::malformedDocument(
                  "service inherits takes keys from a merge (<<) that may hold ports"));
    // The base holds no volumes, so a volume goes in as for any other service.
    const std::size_t overrides = text.find("  overrides:\n");
    EXPECT_EQ(ComposeFileEditor::addVolume(volume("./a:/a"), "inherits", text),
              text.substr(0, overrides) + "    volumes:\n      - ./a:/a\n" +
                  text.substr(overrides));

    const std::string emptied = ComposeFileEditor::removePort(port(81, 80), "overrides", text);
    EXPECT_EQ(emptied, text.substr(0, text.find("    ports:\n      - \"81")) + "    ports: []\n");
    EXPECT_EQ(resolvedPorts(emptied, "overrides"), std::vector<std::string>{});

    const std::string added = ComposeFileEditor::addPort(port(82, 80), "overrides", text);
    EXPECT_EQ(resolvedPorts(added, "overrides"), (std::vector<std::string>{"81:80", "82:80"}));
    EXPECT_EQ(ComposeFileEditor::removePort(port(82, 80), "overrides", added), text);
}

// A merge blocks an add only when a merged mapping holds the key: followed through the aliases of
// the file, merges of merges, lists of aliases (flow, block, compact) and a merge key written with
// a space before its colon. A service whose merges hold no such key takes the add as any other
// service does, and the remove after it gives back the file. Compose resolves the file before and
// after, so each add is shown to add just its entry and each refusal to guard merged entries.
TEST(ComposeFileEditorTest, OnlyAMergedMappingThatHoldsTheKeyBlocksAnAdd) {
    const std::string text = "x-plain: &plain\n"
                             "  image: nginx\n"
                             "  environment:\n"
                             "    MODE: plain\n"
                             "  labels:\n"
                             "    team: web\n"
                             "x-published: &published\n"
                             "  image: nginx\n"
                             "  ports:\n"
                             "    - \"80:80\"\n"
                             "x-on-plain: &on-plain\n"
                             "  <<: *plain\n"
                             "  restart: always\n"
                             "x-on-published: &on-published\n"
                             "  << : *published\n"
                             "  restart: always\n"
                             "x-quoted: &quoted\n"
                             "  image: nginx\n"
                             "  \"ports\": [\"81:80\"]\n"
                             "x-deeper: &deeper\n"
                             "  image: nginx\n"
                             "  x-notes:\n"
                             "    ports: none\n"
                             "x-trap: &trap\n"
                             "  image: nginx\n"
                             "  ports: [\"82:80\"]\n"
                             "x-readme: |\n"
                             "  x-copy: &trap\n"
                             "    image: nginx\n"
                             "services:\n"
                             "  plain:\n"
                             "    <<: *plain\n"
                             "  spaced:\n"
                             "    << : *plain # shared defaults\n"
                             "  spaced-published:\n"
                             "    << : *published\n"
                             "  chained:\n"
                             "    <<: *on-plain\n"
                             "  chained-published:\n"
                             "    <<: *on-published\n"
                             "  listed:\n"
                             "    <<: [*plain, *on-plain]\n"
                             "  listed-published:\n"
                             "    <<: [*plain, *published]\n"
                             "  block-listed:\n"
                             "    <<:\n"
                             "      - *on-plain\n"
                             "      - *plain\n"
                             "    restart: \"no\"\n"
                             "  compact-listed-published:\n"
                             "    <<:\n"
                             "    - *plain\n"
                             "    - *on-published\n"
                             "    restart: \"no\"\n"
                             "  inline:\n"
                             "    <<:\n"
                             "      image: nginx\n"
                             "      restart: always\n"
                             "  quoted:\n"
                             "    <<: *quoted\n"
                             "  deeper:\n"
                             "    <<: *deeper\n"
                             "  trapped:\n"
                             "    <<: *trap\n"
                             "  published-volume:\n"
                             "    <<: *published\n";
    struct Case {
        const char* service;
        bool added;
    };
    const std::vector<Case> cases = {
        {"plain", true},
        {"spaced", true},
        {"spaced-published", false},
        {"chained", true},
        {"chained-published", false},
        {"listed", true},
        {"listed-published", false},
        {"block-listed", true},
        {"compact-listed-published", false},
        {"inline", true},
        {"quoted", false},
        {"deeper", true},
        // The `&trap` inside the block scalar is text; the alias names the mapping with ports.
        {"trapped", false},
        // Ports merged, no volumes: the volume goes in.
        {"published-volume", true},
    };
    const YAML::Node before = resolvedServices(text);
    std::string edited = text;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        const bool volumes = std::string(c.service) == "published-volume";
        const std::string key = volumes ? "volumes" : "ports";
        EXPECT_EQ(static_cast<bool>(before[c.service][key]), !c.added);
        if (!c.added) {
            EXPECT_EQ(
                editError([&] { ComposeFileEditor::addPort(port(8080, 80), c.service, text); }),
                EditError::malformedDocument("service " + std::string(c.service) +
                                             " takes keys from a merge (<<) that may hold " + key));
            continue;
        }
        const std::string next =
            volumes ? ComposeFileEditor::addVolume(volume("./data:/data"), c.service, edited)
                    : ComposeFileEditor::addPort(port(8080, 80), c.service, edited);
        EXPECT_EQ(volumes ? ComposeFileEditor::removeVolume(volume("./data:/data"), c.service, next)
                          : ComposeFileEditor::removePort(port(8080, 80), c.service, next),
                  edited);
        edited = next;
    }
    const YAML::Node after = resolvedServices(edited);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        const bool volumes = std::string(c.service) == "published-volume";
        if (!c.added) {
            EXPECT_EQ(YAML::Dump(after[c.service]), YAML::Dump(before[c.service]));
            continue;
        }
        // Every merged key is still there as it was; only the edited key is new.
        for (const auto& entry : before[c.service]) {
            const std::string name = entry.first.as<std::string>();
            EXPECT_EQ(YAML::Dump(after[c.service][name]), YAML::Dump(entry.second)) << name;
        }
        if (volumes) {
            // Compose writes a volume in its short or its long syntax.
            const YAML::Node written = after[c.service]["volumes"];
            ASSERT_EQ(written.size(), 1u);
            EXPECT_EQ(written[0].IsScalar() ? written[0].as<std::string>().ends_with(":/data:rw")
                                            : written[0]["target"].as<std::string>() == "/data",
                      true)
                << YAML::Dump(written);
        } else {
            EXPECT_EQ(portsOf(after[c.service]), std::vector<std::string>{"8080:80"});
        }
    }
}

// An alias names the last anchor of its name before it. What the editor cannot follow (an alias
// with no anchor before it, an anchor on a flow mapping, an alias inside the mapping it names)
// and files built to make following costly (a long chain, a wide list, merges that double at
// each level) are refused, at once, rather than guessed at.
TEST(ComposeFileEditorTest, MergesTheEditorCannotFollowAreRefused) {
    const auto withService = [](const std::string& before, const std::string& merge) {
        return before + "services:\n  api:\n    image: nginx\n    <<: " + merge + "\n";
    };
    std::string chain = "x-0: &l0\n  image: nginx\n";
    std::string wide = "x-a: &a\n  image: nginx\n";
    std::string doubling = chain;
    for (int level = 1; level <= 40; ++level) {
        const std::string name = "l" + std::to_string(level);
        const std::string previous = "*l" + std::to_string(level - 1);
        chain += "x-" + name + ": &" + name + "\n  <<: " + previous + "\n";
        doubling += "x-" + name + ": &" + name + "\n  <<: [" + previous + ", " + previous + "]\n";
    }
    std::string list = "[*a";
    for (int i = 0; i < 100; ++i) {
        list += ", *a";
    }
    list += "]";
    const std::string published = "x-d: &d\n  ports: [\"80:80\"]\n";
    const std::string plain = "x-d: &d\n  image: nginx\n";
    struct Case {
        const char* name;
        std::string text;
        bool added;
    };
    const std::vector<Case> cases = {
        {"the later of two anchors, with ports", withService(plain + published, "*d"), false},
        {"the later of two anchors, without", withService(published + plain, "*d"), true},
        {"an anchor after the alias", withService("", "*d") + plain, false},
        {"no anchor", withService(plain, "*e"), false},
        {"an anchor of a longer name", withService("x-dd: &dd\n  image: nginx\n", "*d"), false},
        {"an anchor on a flow mapping", withService("x-d: &d {image: nginx}\n", "*d"), false},
        {"an anchor in another document", "x-d: &d\n  image: nginx\n---\n" + withService("", "*d"),
         false},
        {"an alias inside the mapping it names",
         "x-d: &d\n  image: nginx\n  <<: *d\n" + withService("", "*d"), false},
        {"a key the editor cannot read", withService("x-d: &d\n  ? ports\n  : [80]\n", "*d"),
         false},
        {"a chain of 40 merges", withService(chain, "*l40"), false},
        {"a chain of 3 merges", withService(chain, "*l3"), true},
        {"a list of 101 aliases", withService(wide, list), false},
        {"merges that double 40 times", withService(doubling, "*l40"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.added) {
            const std::string added = ComposeFileEditor::addPort(port(8080, 80), "api", c.text);
            EXPECT_EQ(added, c.text + "    ports:\n      - \"8080:80\"\n");
            expectYaml(added);
        } else {
            EXPECT_EQ(editError([&] { ComposeFileEditor::addPort(port(8080, 80), "api", c.text); }),
                      EditError::malformedDocument(
                          "service api takes keys from a merge (<<) that may hold ports"));
        }
    }
}

// An item with a host port range reads back as written: its own mapping removes it, and no other
// item that shares its container port.
TEST(ComposeFileEditorTest, AHostPortRangeIsReadExactly) {
    const std::string text = "services:\n  web:\n    image: nginx\n    ports:\n"
                             "      - \"8080:80\"\n      - 127.0.0.1:8000-8010:80\n";
    const auto ranged = *ComposePortMapping::parse("127.0.0.1:8000-8010:80");
    EXPECT_EQ(ranged.raw, "127.0.0.1:8000-8010:80");
    const std::string removed = ComposeFileEditor::removePort(ranged, "web", text);
    EXPECT_EQ(removed, "services:\n  web:\n    image: nginx\n    ports:\n      - \"8080:80\"\n");
    // Added again, it is written the same way and found as there.
    const std::string added = ComposeFileEditor::addPort(ranged, "web", removed);
    EXPECT_EQ(added, removed + "      - \"127.0.0.1:8000-8010:80\"\n");
    EXPECT_EQ(composeRefusal(added), std::nullopt);
    EXPECT_EQ(ComposeFileEditor::addingPort(ranged, "web", text).coveredBy, std::nullopt);
    EXPECT_EQ(ComposeFileEditor::addPort(ranged, "web", text), text);
}

// An add that changes nothing says which entry is already there, unless it is the wanted entry
// itself (written perhaps another way).
TEST(ComposeFileEditorTest, AnAddThatChangesNothingNamesTheEntryThere) {
    const std::string text =
        "services:\n  gitea:\n    image: gitea/gitea\n    ports: [\"3000:3000\"]\n"
        "    volumes:\n      - git_data:/data\n      - './conf:/etc/gitea:ro'\n";
    struct Case {
        const char* name;
        std::function<ComposeFileEditor::Addition()> add;
        std::optional<std::string> coveredBy;
    };
    const std::vector<Case> cases = {
        {"another source at the target",
         [&] { return ComposeFileEditor::addingVolume(volume("./data:/data"), "gitea", text); },
         "git_data:/data"},
        {"the same mount read-only",
         [&] {
             return ComposeFileEditor::addingVolume(volume("./conf:/etc/gitea"), "gitea", text);
         },
         "./conf:/etc/gitea:ro"},
        {"the mount itself",
         [&] {
             return ComposeFileEditor::addingVolume(volume("./conf:/etc/gitea:ro"), "gitea", text);
         },
         std::nullopt},
        {"the container port with any host port",
         [&] { return ComposeFileEditor::addingPort(port(std::nullopt, 3000), "gitea", text); },
         "3000:3000"},
        {"the port itself, tcp written out",
         [&] { return ComposeFileEditor::addingPort(port(3000, 3000, "tcp"), "gitea", text); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto addition = c.add();
        EXPECT_EQ(addition.text, text);
        EXPECT_EQ(addition.coveredBy, c.coveredBy);
    }
    const auto added = ComposeFileEditor::addingVolume(volume("./data:/backup"), "gitea", text);
    EXPECT_EQ(added.coveredBy, std::nullopt);
    EXPECT_NE(added.text, text);
}

TEST(ComposeFileEditorTest, Refusals) {
    struct Refusal {
        const char* name;
        std::string input;
        EditError expected;
    };
    const std::vector<Refusal> cases = {
        {"empty text", "", EditError::malformedDocument("no services: mapping")},
        {"indented services", "  services:\n    web:\n",
         EditError::malformedDocument("no services: mapping")},
        {"quoted services", "'services':\n  web:\n",
         EditError::malformedDocument("no services: mapping")},
        {"space before the colon", "services :\n  web:\n",
         EditError::malformedDocument("no services: mapping")},
        {"only comments after services", "services:\n  # none\n\n",
         EditError::serviceNotFound("web")},
        {"another top-level key after services", "services:\nvolumes:\n  web:\n",
         EditError::serviceNotFound("web")},
        {"Ports with a capital", "services:\n  web:\n    Ports:\n      - 80\n",
         EditError::entryNotFound("80")},
        {"long syntax",
         "services:\n  web:\n    ports:\n      - target: 80\n        published: 8080\n",
         EditError::malformedDocument("ports entry 'target: 80' uses long syntax")},
        {"multi-line flow", "services:\n  web:\n    ports: [\n      80,\n    ]\n",
         EditError::malformedDocument("ports sequence contains a nested mapping")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editError([&] {
                      ComposeFileEditor::removePort(port(std::nullopt, 80), "web", c.input);
                  }),
                  c.expected);
    }
    EXPECT_EQ(editError([] {
                  ComposeFileEditor::addVolume(volume("/x"), "web",
                                               "services:\n  web:\n    volumes:\n      data: {}\n");
              }),
              EditError::malformedDocument("volumes sequence contains a nested mapping"));
    EXPECT_EQ(editError([] {
                  ComposeFileEditor::removeVolume(volume("./a:/b"), "web", "services:\n  web:\n");
              }),
              EditError::entryNotFound("./a:/b"));
    EXPECT_EQ(EditError::serviceNotFound("web").rendering(), "serviceNotFound(\"web\")");
}

// A block scalar that runs to the end of a file without a final line break has no line break in
// its value; a line added after it would give it one. Such an add is refused, with the reason;
// with the line break there, or with the block scalar ended before the last line, it goes ahead.
TEST(ComposeFileEditorTest, ABlockScalarEndingTheFileWithoutALineBreakIsNotChanged) {
    const auto add = [](const std::string& text) {
        return ComposeFileEditor::addPort(port(8080, 80), "web", text);
    };
    const EditError refused =
        EditError::malformedDocument("the file ends inside a block scalar without a line break");
    const char* const endsInside[] = {
        "services:\n  web:\n    command: |\n      run\n      this",
        "services:\n  web:\n    command: >-\n      run\n        indented more",
        "services:\n  web:\n    environment:\n      - &a !!str |\n        one\n        two",
        "services:\n  web:\n    healthcheck:\n      test: >\n        curl -f\n\n        localhost",
    };
    for (const char* text : endsInside) {
        SCOPED_TRACE(text);
        EXPECT_EQ(editError([&] { add(text); }), refused);
    }
    const char* const goesAhead[] = {
        "services:\n  web:\n    command: |\n      run\n      this\n",
        "services:\n  web:\n    command: |\n      run\n    image: nginx",
        "services:\n  web:\n    command: \"a: |b\"",
        "services:\n  web:\n    command: |\n      run\n# the end",
        // The item goes after the last one, not after the block scalar.
        "services:\n  web:\n    ports:\n      - 80\n    command: |\n      run\n      this",
    };
    for (const char* text : goesAhead) {
        SCOPED_TRACE(text);
        const std::string added = add(text);
        EXPECT_EQ(yamlItems(added, "web", "ports").back(), "8080:80") << added;
        const YAML::Node before = YAML::Load(text)["services"]["web"]["command"];
        const YAML::Node after = YAML::Load(added)["services"]["web"]["command"];
        EXPECT_EQ(after.Scalar(), before.Scalar()) << added;
    }
}

// Item texts are always written so that the value stays one YAML scalar on one line.
TEST(ComposeFileEditorTest, ItemTextsCannotReshapeTheFile) {
    EXPECT_EQ(ComposeFileEditor::portItemText(port(8080, 80)), "\"8080:80\"");
    EXPECT_EQ(ComposeFileEditor::portItemText(port(8080, 80, std::nullopt, "1.2.3.4\"\n  x \\")),
              "\"1.2.3.4\\\"\\n  x \\\\:8080:80\"");
    EXPECT_EQ(ComposeFileEditor::portItemText(port(8080, 80, std::nullopt, "::1")),
              "\"[::1]:8080:80\"");
    EXPECT_EQ(ComposeFileEditor::volumeItemText(volume("C:/x")), "C:/x");
    EXPECT_EQ(ComposeFileEditor::volumeItemText(volume("./data:/data")), "./data:/data");
    EXPECT_EQ(ComposeFileEditor::volumeItemText(volume("db:/var/lib/db:ro")), "db:/var/lib/db:ro");
    EXPECT_EQ(ComposeFileEditor::volumeItemText(volume("./my data:/data")), "\"./my data:/data\"");
    EXPECT_EQ(ComposeFileEditor::volumeItemText(ComposeVolumeMount("a\"b\\c", "/d", false)),
              "\"a\\\"b\\\\c:/d\"");
    EXPECT_EQ(ComposeFileEditor::volumeItemText(ComposeVolumeMount("a\tb\x01", "/d", false)),
              "\"a\\tb\\x01:/d\"");
    for (const char* text : {"-x:/y", "a:/b:", "a: b", "?a", " a", "a ", "", "#x", "a,b"}) {
        EXPECT_TRUE(ComposeFileEditor::needsQuoting(text)) << text;
    }
    for (const char* text : {"./data:/data", "~/x:/y", "a+b:/c", "C:/x"}) {
        EXPECT_FALSE(ComposeFileEditor::needsQuoting(text)) << text;
    }

    const std::string input = "services:\n  web:\n    ports:\n      - \"80:80\"\n";
    const std::string hostile = "0.0.0.0\"\n    privileged: true\n    x: \"";
    const std::string edited =
        ComposeFileEditor::addPort(port(8080, 80, std::nullopt, hostile), "web", input);
    EXPECT_EQ(edited, input + "      - \"[0.0.0.0\\\"\\n    privileged: true\\n    x: "
                              "\\\"]:8080:80\"\n");
    EXPECT_EQ(yamlItems(edited, "web", "ports"),
              (std::vector<std::string>{"80:80", "[" + hostile + "]:8080:80"}));
}

// Layouts real files have: a compact sequence (items at the key's own indent, as formatters
// write them), items indented deeper than one step, and comments after items. New items take
// the first item's indent; removing finds the user's items; every result is YAML with exactly
// the expected items.
TEST(ComposeFileEditorTest, RealFileLayouts) {
    struct Case {
        const char* fixture;
        const char* service;
        Edit edit;
        const char* key;
        std::vector<std::string> items;
        const char* addedLine;
    };
    const std::vector<Case> cases = {
        {"compact.yaml",
         "web",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(8080, 80), "web", t); },
         "ports",
         {"80:80", "8080:80"},
         "\n    - '80:80'\n    - \"8080:80\"\n"},
        {"compact.yaml",
         "web",
         [](std::string_view t) { return ComposeFileEditor::removePort(port(80, 80), "web", t); },
         "ports",
         {},
         "    image: nginx\n    volumes:\n"},
        {"compact.yaml",
         "web",
         [](std::string_view t) {
             return ComposeFileEditor::addVolume(volume("./conf:/etc/nginx"), "web", t);
         },
         "volumes",
         {"./html:/usr/share/nginx/html", "./conf:/etc/nginx"},
         "\n    - ./html:/usr/share/nginx/html\n    - ./conf:/etc/nginx\n"},
        {"deep-items.yaml",
         "web",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(8080, 80), "web", t); },
         "ports",
         {"80:80", "8080:80"},
         "\n        - '80:80'\n        - \"8080:80\"\n"},
        {"commented-items.yaml",
         "probe",
         [](std::string_view t) {
             return ComposeFileEditor::removeVolume(volume("/usr/src:/usr/src"), "probe", t);
         },
         "volumes",
         {"/lib/modules:/lib/modules:ro"},
         "volumes:\n      - /lib/modules"},
        {"commented-items.yaml",
         "probe",
         [](std::string_view t) {
             return ComposeFileEditor::addVolume(volume("/usr/src:/usr/src"), "probe", t);
         },
         "volumes",
         {"/usr/src:/usr/src", "/lib/modules:/lib/modules:ro"},
         "# location"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.addedLine);
        const std::string input = fixture(c.fixture);
        const std::string edited = c.edit(input);
        EXPECT_EQ(yamlItems(edited, c.service, c.key), c.items);
        EXPECT_NE(edited.find(c.addedLine), std::string::npos) << edited;
    }
    // Adding and removing again gives the fixture back.
    const std::string compact = fixture("compact.yaml");
    EXPECT_EQ(ComposeFileEditor::removePort(port(1, 2), "web",
                                            ComposeFileEditor::addPort(port(1, 2), "web", compact)),
              compact);
}

struct RoundTrip {
    const char* name;
    std::string input;
    std::function<std::string(std::string_view)> add;
    std::function<std::string(std::string_view)> remove;
    std::vector<std::string> itemsAfterAdd;
    const char* key;
    // What the remove gives back when it is not the input: a key that had no value keeps its
    // line, as an empty list Compose accepts.
    std::optional<std::string> restored = std::nullopt;
};

RoundTrip restoredAs(RoundTrip trip, std::string restored) {
    trip.restored = std::move(restored);
    return trip;
}

RoundTrip portTrip(const char* name, std::string input, ComposePortMapping entry,
                   std::vector<std::string> items) {
    return {name,
            std::move(input),
            [entry](std::string_view t) { return ComposeFileEditor::addPort(entry, "web", t); },
            [entry](std::string_view t) { return ComposeFileEditor::removePort(entry, "web", t); },
            std::move(items),
            "ports"};
}

RoundTrip volumeTrip(const char* name, std::string input, ComposeVolumeMount entry,
                     std::vector<std::string> items) {
    return {
        name,
        std::move(input),
        [entry](std::string_view t) { return ComposeFileEditor::addVolume(entry, "web", t); },
        [entry](std::string_view t) { return ComposeFileEditor::removeVolume(entry, "web", t); },
        std::move(items),
        "volumes"};
}

// What the editor writes it reads back as the same entry: adding twice changes nothing, and
// removing after adding gives back the original bytes. Each row is one class of entry or layout.
TEST(ComposeFileEditorTest, WrittenEntriesReadBack) {
    const std::string block = "services:\n  web:\n    ports:\n      - \"80:80\"\n";
    const std::string volumes = "services:\n  web:\n    volumes:\n      - ./a:/a\n";
    const std::vector<RoundTrip> cases = {
        portTrip("escaped quote and backslash", block, port(8080, 80, std::nullopt, "a\"b\\c"),
                 {"80:80", "a\"b\\c:8080:80"}),
        portTrip("IPv6 bind address", block, port(8080, 80, std::nullopt, "::1"),
                 {"80:80", "[::1]:8080:80"}),
        portTrip("control characters", block, port(8080, 80, std::nullopt, "a\tb\x01\xC2\x85"),
                 {"80:80", "a\tb\x01\xC2\x85:8080:80"}),
        volumeTrip("source holding ': '", volumes, volume("data: old:/data"),
                   {"./a:/a", "data: old"}),
        volumeTrip("source with a quote", volumes, ComposeVolumeMount("./it's", "/x", false),
                   {"./a:/a", "./it's:/x"}),
        portTrip("CRLF without a final line break", "services:\r\n  web:", port(8080, 80),
                 {"8080:80"}),
        restoredAs(portTrip("CRLF comment under a key at the end",
                            "services:\r\n  web:\r\n    ports:\r\n      # none yet", port(8080, 80),
                            {"8080:80"}),
                   "services:\r\n  web:\r\n    ports: []\r\n      # none yet"),
        restoredAs(portTrip("key without value and a comment under it",
                            "services:\n  web:\n    ports:\n      # none yet\n    image: x\n",
                            port(1, 2), {"1:2"}),
                   "services:\n  web:\n    ports: []\n      # none yet\n    image: x\n"),
        portTrip("empty flow list", "services:\n  web:\n    ports: []\n", port(1, 2), {"1:2"}),
        portTrip("empty flow list with a space", "services:\n  web:\n    ports: [ ] # x\n",
                 port(1, 2), {"1:2"}),
        portTrip("flow list with spacing", "services:\n  web:\n    ports: [ 80 ,443 , ]\n",
                 port(1, 2), {"80", "443", "1:2"}),
        volumeTrip("flow item with a quoted comma",
                   "services:\n  web:\n    volumes: [\"./a,b:/data\", '[x]:/y']\n",
                   volume("./c:/c"), {"./a,b:/data", "[x]:/y", "./c:/c"}),
        volumeTrip("compact sequence", "services:\n  web:\n    volumes:\n    - ./a:/a\n",
                   volume("./c:/c"), {"./a:/a", "./c:/c"}),
        // A quote inside a plain item is text, not the start of quoted text running on to a
        // bracket in the comment.
        portTrip("quote inside a plain flow item",
                 "services:\n  web:\n    ports: [3:443\"]  # pub443\"]  # public\n", port(44744, 3),
                 {"3:443\"", "44744:3"}),
        volumeTrip("quotes inside plain flow items",
                   "services:\n  web:\n    volumes: [./it's:/x, ./a\"b:/y]  # ']\n",
                   volume("./c:/c"), {"./it's:/x", "./a\"b:/y", "./c:/c"}),
        // A "#" inside a plain item is text; only where a token starts is it a comment.
        volumeTrip("hash inside a plain flow item",
                   "services:\n  web:\n    volumes: [./a#b:/a, c#:/c]\n", volume("./d:/d"),
                   {"./a#b:/a", "c#:/c", "./d:/d"}),
        volumeTrip("quoted items after a value indicator",
                   "services:\n  web:\n    volumes: [\"./a]:/a\", &v './b]:/b']\n",
                   volume("./c:/c"), {"./a]:/a", "./b]:/b", "./c:/c"}),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string added = c.add(c.input);
        EXPECT_EQ(yamlItems(added, "web", c.key), c.itemsAfterAdd) << added;
        EXPECT_EQ(c.add(added), added);
        EXPECT_EQ(c.remove(added), c.restored.value_or(c.input));
        // Line ends stay one kind.
        if (c.input.find("\r\n") != std::string::npos) {
            EXPECT_EQ(std::count(added.begin(), added.end(), '\n'),
                      std::count(added.begin(), added.end(), '\r'))
                << added;
        }
    }
    // The editor reads the user's own escapes and single quotes too.
    const std::string quoted = "services:\n  web:\n    volumes:\n      - 'it''s:/x'\n"
                               "      - \"\\x2E/b:\\u002Fb\"\n";
    EXPECT_EQ(ComposeFileEditor::removeVolume(volume("it's:/x"), "web", quoted),
              "services:\n  web:\n    volumes:\n      - \"\\x2E/b:\\u002Fb\"\n");
    EXPECT_EQ(ComposeFileEditor::addVolume(volume("./b:/b"), "web", quoted), quoted);
    // Entries whose text would read back as another entry are refused rather than written.
    for (const auto& entry :
         {port(std::nullopt, 81, std::nullopt, "127.0.0.1"), port(8080, 80, std::nullopt, "a/b")}) {
        EXPECT_EQ(editError([&] { ComposeFileEditor::addPort(entry, "web", block); }).kind(),
                  EditError::Kind::malformedDocument)
            << entry.raw;
    }
    EXPECT_EQ(editError([&] {
                  ComposeFileEditor::addVolume(ComposeVolumeMount("a:b", "/c", false), "web",
                                               volumes);
              }).kind(),
              EditError::Kind::malformedDocument);
}

// Layouts the editor does not understand are refused, whether adding or removing, and nothing
// is rewritten into other or invalid YAML.
TEST(ComposeFileEditorTest, UnknownLayoutsAreRefused) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"flow list over several lines", "services:\n  web:\n    ports: [\"80:80\",\n      1]\n"},
        {"flow list with a comment inside", "services:\n  web:\n    ports: [80, # x\n    ]\n"},
        // YAML readers take "#" for a comment where a token starts, blank before it or not.
        {"comment right after the bracket", "services:\n  web:\n    ports: [#80\n      81]\n"},
        {"comment right after a comma", "services:\n  web:\n    ports: [80,#81\n      82]\n"},
        {"comment right after a quoted item",
         "services:\n  web:\n    ports: [\"80\"#81\n      ]\n"},
        // Another key's flow list goes on below the service: what looks like its end is not.
        {"closing bracket less indented than its key",
         "services:\n  web:\n    command: [a,\n  ]\n"},
        {"comment right after another key's bracket",
         "services:\n  web:\n    command: [#x]\nsh]\n"},
        {"comment right after a comma in another key's list",
         "services:\n  web:\n    command: [a,#x]\nsh]\n"},
        {"comment right after a quoted item in another key's list",
         "services:\n  web:\n    command: [\"a\"#x]\n]\n"},
        {"quoted key after a question mark in another key's list",
         "services:\n  web:\n    command: [?\"a]\nsh\"]\n"},
        {"quote after a colon inside a plain item of another key's list",
         "services:\n  web:\n    command: [a:\"b, [c\"],\nx]\n"},
        {"block item whose flow list opens with a comment",
         "services:\n  web:\n    ports:\n      - [#a]\n    image: x]\n"},
        {"tagged sequence", "services:\n  web:\n    ports: !!seq\n      - \"80:80\"\n"},
        {"anchored sequence", "services:\n  web:\n    ports: &p\n      - \"80:80\"\n"},
        {"inline service", "services:\n  web: {image: x}\n"},
        {"aliased service", "services:\n  web: *base\n"},
        {"service holding a sequence", "services:\n  web:\n  - x\n"},
        {"quoted key", "services:\n  web:\n    'ports':\n      - \"80:80\"\n"},
        {"key with a blank before its colon", "services:\n  web:\n    ports :\n      - 80\n"},
        {"quoted service", "services:\n  \"web\":\n    image: x\n  web:\n    image: y\n"},
        {"inline value on the key's line", "services:\n  web:\n    ports: \"80:80\"\n"},
        {"U+2028 inside a line", "services:\n  web:\n    image: a\xE2\x80\xA8    ports: []\n"},
        {"U+2029 inside a line", "services:\n  web:\n    image: a\xE2\x80\xA9\n"},
        {"U+0085 inside a line", "services:\n  web:\n    image: a\xC2\x85\n"},
        // Blank to a trimming that knows Unicode spaces, a value to YAML readers.
        {"line of only a no-break space", "services:\n web:\n    \xC2\xA0"},
        {"comment behind an ideographic space",
         "services:\n  web:\n    \xE3\x80\x80# x\n    ports: []\n"},
        {"lone CR inside the text", "services:\n  web:\r    ports: []\n"},
        {"Unicode space in a flow item", "services:\n  web:\n    ports: [\xC2\xA0\"80:80\"]\n"},
        {"unterminated quote in a flow item", "services:\n  web:\n    ports: [\"80:80]\n"},
        {"empty flow item", "services:\n  web:\n    ports: [80,,81]\n"},
        {"text after the flow list", "services:\n  web:\n    ports: [80] 81\n"},
        // Readers differ on where a tag ends inside a flow list (commas and quotes may belong to
        // it), so which items follow cannot be told.
        {"flow item that is a key without a value", "services:\n  web:\n    ports: [80: , 81]\n"},
        {"tagged flow item", "services:\n  web:\n    ports: [!80:80', \"443:443\"]\n"},
        {"tagged block item holding a flow list",
         "services:\n  web:\n    ports:\n      - [!a, \"b]\n"},
        {"item over two lines", "services:\n  web:\n    ports:\n      - \"80:\n        80\"\n"},
        {"item continued deeper", "services:\n  web:\n    ports:\n      - 80\n        - 81\n"},
        {"unknown escape", "services:\n  web:\n    ports:\n      - \"\\q\"\n"},
        {"UTF-16 byte-order mark", "\xFF\xFEservices:\n  web:\n    image: x\n"},
        {"anchor name holding a colon", "services:\n  web: &80:2 \n"},
        {"services with an inline value", "services: {}\n  web:\n    image: x\n"},
        {"key less indented than the first",
         "services:\n  web:\n      image: x\n    ports:\n      - \"80:80\"\n"},
    };
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(editError([&] { ComposeFileEditor::addPort(port(1, 2), "web", input); }).kind(),
                  EditError::Kind::malformedDocument);
        EXPECT_EQ(
            editError([&] { ComposeFileEditor::removePort(port(80, 80), "web", input); }).kind(),
            EditError::Kind::malformedDocument);
    }
}

// In a flow list YAML readers take "?" where an item starts for the key indicator, blank after it
// or not: `[?./a:/data]` holds the mapping {./a:/data: null}, no volume, and a tag after it may
// take in the commas and quotes that follow.
TEST(ComposeFileEditorTest, AQuestionMarkOpeningAFlowItemOpensAMapping) {
    const std::string text = "services:\n  web:\n    volumes: [?./a:/data]\n";
    EXPECT_EQ(editError([&] { ComposeFileEditor::removeVolume(volume("./a:/data"), "web", text); }),
              EditError::entryNotFound("./a:/data"));
    const std::string added = ComposeFileEditor::addVolume(volume("./a:/data"), "web", text);
    EXPECT_EQ(added, "services:\n  web:\n    volumes: [?./a:/data, ./a:/data]\n");
    EXPECT_EQ(ComposeFileEditor::removeVolume(volume("./a:/data"), "web", added), text);

    const std::string tagged = "services:\n  web:\n    ports: [?!80:80', \"443:443\"]  # ic\n";
    for (const auto& edit : std::vector<std::function<void()>>{
             [&] { ComposeFileEditor::removePort(port(443, 443), "web", tagged); },
             [&] { ComposeFileEditor::addPort(port(1, 2), "web", tagged); }}) {
        EXPECT_EQ(editError(edit).kind(), EditError::Kind::malformedDocument);
    }
}

// A service whose keys are not all plain or quoted keys at one indent is YAML the editor does not
// follow: a line opening with a tag is a tagged node, not a key, and a key written with a tag or
// anchor might be the very key it edits. Each input here is YAML to a real reader.
TEST(ComposeFileEditorTest, ServiceKeysTheEditorCannotReadAreRefused) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"tag-like first line at an odd indent, CRLF", "services:\r\n  web:\r\n   !image: x"},
        {"tag over a deeper mapping, then a look-alike block outside services",
         "services:\n  web:\n    !olumes:\n     olumes:\ns:\n  web:\n    volumes:\n"
         "      - ./a:/b\n"},
        {"tagged ports key", "services:\n  web:\n    image: x\n    !t ports:\n      - \"80:80\"\n"},
        {"service also written with a tag",
         "services:\n  !t web:\n    image: a\n  web:\n    image: b\n"},
        {"anchored service key", "services:\n  &a web:\n    image: a\n"},
        {"services also written with a tag",
         "!t services:\n  api:\n    image: a\nservices:\n  web:\n    image: b\n"},
        {"anchored ports key", "services:\n  web:\n    image: x\n    &k ports: [\"80:80\"]\n"},
    };
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        expectYaml(input);
        EXPECT_EQ(editError([&] { ComposeFileEditor::addPort(port(1, 2), "web", input); }).kind(),
                  EditError::Kind::malformedDocument);
        EXPECT_EQ(
            editError([&] { ComposeFileEditor::removePort(port(80, 80), "web", input); }).kind(),
            EditError::Kind::malformedDocument);
        EXPECT_EQ(
            editError([&] { ComposeFileEditor::addVolume(volume("./a:/b"), "web", input); }).kind(),
            EditError::Kind::malformedDocument);
    }
    // Nothing outside the service is edited, however much it looks like the service: a block
    // outside services, or the next service when its key opens with a byte that is no ASCII.
    const std::vector<std::pair<std::string, EditError>> outside = {
        {"services:\n  api:\n    image: x\ns:\n  web:\n    volumes:\n      - ./a:/b\n",
         EditError::serviceNotFound("web")},
        {"services:\n  web:\n    image: x\n  \xFF:\n    volumes:\n      - ./a:/b\n",
         EditError::entryNotFound("./a:/b")},
    };
    for (const auto& [input, expected] : outside) {
        SCOPED_TRACE(input);
        EXPECT_EQ(
            editError([&] { ComposeFileEditor::removeVolume(volume("./a:/b"), "web", input); }),
            expected);
    }
}

// An anchor's name ends at a blank or at a flow indicator (",[]{}"): `[&a]` is a list of one
// anchored empty item. A name that took in the bracket would leave the list open to the editor,
// and every later line of the file would look like part of it. Each case is a service of its own
// in one file, which Compose resolves before the removes.
TEST(ComposeFileEditorTest, AnAnchorInAFlowCollectionEndsAtItsIndicator) {
    const std::vector<std::string> notes = {"[&a]",    "[&b, x]",   "[x, &c]",
                                            "{n: &d}", "[{n: &e}]", "[&f ]"};
    std::string text = "services:\n";
    for (std::size_t i = 0; i < notes.size(); ++i) {
        text += "  s" + std::to_string(i) + ":\n    image: nginx\n    x-notes: " + notes[i] + "\n";
    }
    ASSERT_EQ(composeRefusal(text), std::nullopt);
    std::string added = text;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(notes[i]);
        added = ComposeFileEditor::addPort(port(8080 + i, 80), "s" + std::to_string(i), added);
    }
    const YAML::Node services = resolvedServices(added);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(notes[i]);
        EXPECT_EQ(portsOf(services["s" + std::to_string(i)]),
                  std::vector<std::string>{std::to_string(8080 + i) + ":80"});
    }
    std::string removed = added;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(notes[i]);
        removed =
            ComposeFileEditor::removePort(port(8080 + i, 80), "s" + std::to_string(i), removed);
    }
    EXPECT_EQ(removed, text);
}

} // namespace
} // namespace tidewell
