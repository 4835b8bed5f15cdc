#include "core/compose/ComposeFileEditor.h"

#include "core/support/AtomicFile.h"

#include <functional>
#include <gtest/gtest.h>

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
    try {
        edit();
    } catch (const EditError& error) {
        return error;
    }
    ADD_FAILURE() << "no EditError";
    return EditError::malformedDocument("<none>");
}

using Edit = std::function<std::string(std::string_view)>;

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
    // A quoted key is not recognised.
    EXPECT_EQ(
        editError([&] { ComposeFileEditor::removeVolume(volume("api-data:/data"), "api", input); }),
        EditError::entryNotFound("api-data:/data"));
    EXPECT_EQ(editError([&] { ComposeFileEditor::addPort(port(1, 1), "Web", input); }),
              EditError::serviceNotFound("Web"));
    // An item with an inline comment never matches, but stays.
    EXPECT_EQ(editError([&] { ComposeFileEditor::removePort(port(8081, 8081), "web", input); }),
              EditError::entryNotFound("8081:8081"));
}

TEST(ComposeFileEditorTest, RemovingTheLastFlowItemDeletesTheKeyLine) {
    std::string text = fixture("shop.yaml");
    text = ComposeFileEditor::removePort(port(3000, 3000), "api", text);
    EXPECT_NE(text.find("    ports: [\"9229:9229\"]  # debug\n"), std::string::npos);
    text = ComposeFileEditor::removePort(port(std::nullopt, 9229), "api", text);
    EXPECT_EQ(text.find("ports: ["), std::string::npos);
    EXPECT_NE(text.find("    build: ./api\n    \"volumes\":\n"), std::string::npos);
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
        {"flow spacing is normalised", "services:\n  web:\n    ports: [ 80 , 443 ]\n",
         [](std::string_view t) {
             return ComposeFileEditor::addPort(port(std::nullopt, 8080), "web", t);
         },
         "services:\n  web:\n    ports: [80, 443, \"8080\"]\n"},
        {"empty flow", "services:\n  web:\n    ports: [ ]\n",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(1, 2), "web", t); },
         "services:\n  web:\n    ports: [\"1:2\"]\n"},
        {"null key gets its first item", "services:\n  web:\n    ports:\n    image: x\n",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(1, 2), "web", t); },
         "services:\n  web:\n    ports:\n      - \"1:2\"\n    image: x\n"},
        {"compact sequence is not seen", "services:\n  web:\n    ports:\n    - '80:80'\n",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(1, 2), "web", t); },
         "services:\n  web:\n    ports:\n      - \"1:2\"\n    - '80:80'\n"},
        {"flow service line", "services:\n  web: {image: nginx}\n",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(1, 2), "web", t); },
         "services:\n  web: {image: nginx}\n    ports:\n      - \"1:2\"\n"},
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
        {"volumes match by target", "services:\n  web:\n    volumes:\n      - ./a:/data\n",
         [](std::string_view t) {
             return ComposeFileEditor::removeVolume(volume("./b:/data"), "web", t);
         },
         "services:\n  web:\n"},
        {"only the first of two keys", "services:\n  web:\n    ports: [1]\n    ports: [2]\n",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(3, 3), "web", t); },
         "services:\n  web:\n    ports: [1, \"3:3\"]\n    ports: [2]\n"},
        {"db does not match db2 or a quoted db",
         "services:\n  db2:\n    image: a\n  'db':\n    image: b\n  db:\n    image: c\n",
         [](std::string_view t) { return ComposeFileEditor::addPort(port(1, 1), "db", t); },
         "services:\n  db2:\n    image: a\n  'db':\n    image: b\n  db:\n    image: c\n"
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
    }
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

// Item texts are always written so that the value stays one YAML scalar on one line.
TEST(ComposeFileEditorTest, ItemTextsCannotReshapeTheFile) {
    EXPECT_EQ(ComposeFileEditor::portItemText(port(8080, 80)), "\"8080:80\"");
    EXPECT_EQ(ComposeFileEditor::portItemText(port(8080, 80, std::nullopt, "1.2.3.4\"\n  x: \\")),
              "\"1.2.3.4\\\"\\n  x: \\\\:8080:80\"");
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
    EXPECT_EQ(edited, input + "      - \"0.0.0.0\\\"\\n    privileged: true\\n    x: "
                              "\\\":8080:80\"\n");
}

} // namespace
} // namespace tidewell
