#include "app/stacks/ServiceEditors.h"

#include "app/stacks/EditGate.h"
#include "app/stacks/StackDetailView.h"
#include "app/stacks/StackStyle.h"
#include "tests/app/stacks/StackScreenSupport.h"
#include "tests/app/support/QtPrinting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tidewell::test {
namespace {

const std::string composeText =
    "services:\n  api:\n    image: nginx\n  worker:\n    image: busybox\n";

struct ServiceEditorsTest : ::testing::Test {
    StackScreenHarness harness;
    FakeFileChooser chooser;
    EditGate gate;
    ComposeStack web = harness.stack("web", composeText);

    void configure(const std::string& json) {
        harness->setStackModels({{web.id, ComposeProjectModel::parse(json, "web")}});
    }
    void typePort(PortsEditor& editor, QString host, QString container, QString bind = "",
                  QString transport = "tcp") {
        editor.hostField()->setText(host);
        editor.containerField()->setText(container);
        editor.bindField()->setText(bind);
        editor.transportPicker()->setCurrentText(transport);
    }
};

TEST_F(ServiceEditorsTest, PortFormEnablesAddOnlyForWhatTheDraftAccepts) {
    configure(R"({"services":{"api":{}}})");
    PortsEditor editor(web, "api", *harness, gate);
    struct Case {
        QString host, container, bind, transport;
        std::optional<QString> label; // none: Add stays disabled
    };
    const std::vector<Case> cases = {
        {"", "", "", "tcp", std::nullopt},
        {"", "http", "", "tcp", std::nullopt},
        {"", "0", "", "tcp", std::nullopt},
        {"", "65536", "", "tcp", std::nullopt},
        {"", "8o", "", "tcp", std::nullopt},
        {"70000", "80", "", "tcp", std::nullopt},
        {"", "80", "127.0.0.1", "tcp", std::nullopt},
        {"", " \t80\t ", "", "tcp", "(auto) \u2192 80"},
        {"8080", "80", "", "tcp", "8080 \u2192 80"},
        {"5432", "5432", "127.0.0.1", "udp", "127.0.0.1:5432 \u2192 5432/udp"},
        {"", "65535", "", "udp", "(auto) \u2192 65535/udp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.host + "|" + c.container + "|" + c.bind).toStdString());
        typePort(editor, c.host, c.container, c.bind, c.transport);
        EXPECT_EQ(editor.addButton()->isEnabled(), c.label.has_value());
        if (c.label) {
            EXPECT_EQ(PortsEditor::label(*editor.draft().mapping()), *c.label);
        }
    }
    gate.setApplying(true);
    EXPECT_FALSE(editor.addButton()->isEnabled());
}

TEST_F(ServiceEditorsTest, PortLabelsShowAddressPortAndTransport) {
    const std::vector<std::pair<ComposePortMapping, QString>> cases = {
        {ComposePortMapping(std::nullopt, 8080, 80, std::nullopt), "8080 \u2192 80"},
        {ComposePortMapping("127.0.0.1", 5432, 5432, "udp"), "127.0.0.1:5432 \u2192 5432/udp"},
        {ComposePortMapping(std::nullopt, std::nullopt, 80, std::nullopt), "(auto) \u2192 80"},
        {ComposePortMapping("10.0.0.1", std::nullopt, 53, std::nullopt), "10.0.0.1 \u2192 53"},
        {ComposePortMapping("127.0.0.1", 8000, 80, std::nullopt, 8010),
         "127.0.0.1:8000-8010 \u2192 80"},
    };
    for (const auto& [mapping, label] : cases) {
        EXPECT_EQ(PortsEditor::label(mapping), label);
    }
}

TEST_F(ServiceEditorsTest, VolumeFormNeedsASourceAndAnAbsoluteTarget) {
    configure(R"({"services":{"api":{}}})");
    VolumesEditor editor(web, "api", *harness, gate, chooser);
    struct Case {
        QString source, target;
        bool valid;
    };
    for (const auto& c : std::vector<Case>{{"", "/data", false},
                                           {"  ", "/data", false},
                                           {"./data", "", false},
                                           {"./data", "data", false},
                                           {"./data", " \t/data ", true},
                                           {"dbdata", "/var/lib/db", true}}) {
        SCOPED_TRACE((c.source + "|" + c.target).toStdString());
        editor.sourceField()->setText(c.source);
        editor.targetField()->setText(c.target);
        EXPECT_EQ(editor.addButton()->isEnabled(), c.valid);
    }
}

TEST_F(ServiceEditorsTest, MountSourcesInsideTheStackFolderReadRelative) {
    const auto folder = web.projectDirectory();
    const std::string base = folder.string();
    const std::vector<std::pair<std::string, QString>> cases = {
        {base, "./"},
        {base + "/data", "./data"},
        {base + "/data/report.txt", "./data/report.txt"},
        {base + "x/data", QString::fromStdString(base + "x/data")},
        {"dbdata", "dbdata"},
        {"./cache", "./cache"},
        {"/srv/elsewhere", "/srv/elsewhere"},
    };
    for (const auto& [source, shown] : cases) {
        EXPECT_EQ(VolumesEditor::displaySource(ComposeVolumeMount(source, "/t", false), folder),
                  shown);
    }
}

TEST_F(ServiceEditorsTest, ChoosingAPathFillsTheSourceRelativeToTheStackFolder) {
    configure(R"({"services":{"api":{}}})");
    VolumesEditor editor(web, "api", *harness, gate, chooser);
    EXPECT_EQ(editor.chooseMenu()->actions().size(), 2);
    const auto folder = web.projectDirectory();
    struct Case {
        int action; // 0: file, 1: folder
        std::optional<std::filesystem::path> picked;
        QString source;
        std::string kind;
    };
    const std::vector<Case> cases = {
        {1, folder, ".", "mount-folder"},
        {0, folder / "data" / "report.txt", "./data/report.txt", "mount-file"},
        {0, std::filesystem::path("/etc/hosts"), "/etc/hosts", "mount-file"},
        {1, std::nullopt, "/etc/hosts", "mount-folder"},
    };
    editor.targetField()->setText("/keep");
    for (const auto& c : cases) {
        editor.chooseMenu()->actions()[c.action]->trigger();
        ASSERT_EQ(chooser.requests.size(), 1u);
        EXPECT_EQ(chooser.requests.front().kind, c.kind);
        EXPECT_EQ(chooser.requests.front().folder, folder);
        chooser.answer(c.picked);
        EXPECT_EQ(editor.sourceField()->text(), c.source);
    }
    EXPECT_EQ(editor.targetField()->text(), "/keep");
}

TEST_F(ServiceEditorsTest, AddingAPortWritesTheFileListsItAndClearsTheFields) {
    configure(R"({"services":{"api":{}}})");
    harness.compose->answer("config web", R"({"services":{"api":{"ports":["8080:80"]}}})");
    PortsEditor editor(web, "api", *harness, gate);
    EXPECT_TRUE(editor.emptyLabel()->isVisibleTo(&editor));
    EXPECT_EQ(editor.emptyLabel()->text(), "No published ports");
    typePort(editor, "8080", "80", "", "udp");
    editor.transportPicker()->setCurrentText("tcp");
    editor.addButton()->click();
    EXPECT_TRUE(gate.isApplying());
    EXPECT_FALSE(editor.addButton()->isEnabled());
    ASSERT_TRUE(runUntil([&] { return !gate.isApplying(); }));

    EXPECT_NE(readFile(web.fileURL).find("8080:80"), std::string::npos);
    EXPECT_EQ(harness->stackMessage(), "Added 8080:80 to api.");
    EXPECT_EQ(editor.listedLabels(), QStringList({"8080 \u2192 80"}));
    EXPECT_FALSE(editor.emptyLabel()->isVisibleTo(&editor));
    EXPECT_EQ(editor.entryRows()[0]->deleteButton()->accessibleName(),
              "Delete port 8080 \u2192 80");
    EXPECT_EQ(editor.containerField()->text(), "");
    EXPECT_EQ(editor.hostField()->text(), "");
    EXPECT_EQ(editor.transportPicker()->currentText(), "tcp");
}

TEST_F(ServiceEditorsTest, ARefusedEditLeavesTheFileAndTheListAndStillClearsTheFields) {
    configure(R"({"services":{"api":{}}})");
    harness.compose->fail("save web", ComposeRunner::RunnerError::invalidComposeFile("port taken"));
    PortsEditor ports(web, "api", *harness, gate);
    VolumesEditor volumes(web, "api", *harness, gate, chooser);

    typePort(ports, "8080", "80");
    ports.addButton()->click();
    ASSERT_TRUE(runUntil([&] { return !gate.isApplying(); }));
    EXPECT_EQ(readFile(web.fileURL), composeText);
    EXPECT_EQ(harness->stackMessage().value_or("").rfind("Compose rejected the edit: ", 0), 0u);
    EXPECT_TRUE(ports.listedLabels().isEmpty());
    EXPECT_EQ(ports.containerField()->text(), "");

    volumes.sourceField()->setText("./data");
    volumes.targetField()->setText("/data");
    volumes.readOnlyBox()->setChecked(true);
    volumes.addButton()->click();
    ASSERT_TRUE(runUntil([&] { return !gate.isApplying(); }));
    EXPECT_EQ(readFile(web.fileURL), composeText);
    EXPECT_EQ(harness.compose->count("save web"), 2);
    EXPECT_EQ(volumes.sourceField()->text(), "");
    EXPECT_FALSE(volumes.readOnlyBox()->isChecked());
}

TEST_F(ServiceEditorsTest, OneEditAtATimeDisablesEveryEditorOfThePage) {
    const std::string json =
        R"({"services":{"api":{"ports":["8080:80"]},"worker":{"volumes":["dbdata:/db:ro"]}}})";
    configure(json);
    harness.compose->answer("config web", json);
    StackDetailView page(web, *harness, chooser);
    auto* api = page.serviceCard("api");
    auto* worker = page.serviceCard("worker");
    ASSERT_TRUE(api && worker);
    EXPECT_TRUE(worker->volumesEditor()->findChild<QWidget*>("readOnlyBadge"));
    EXPECT_EQ(worker->volumesEditor()->listedLabels(), QStringList({"dbdata \u2192 /db ro"}));
    EXPECT_EQ(worker->portsEditor()->emptyLabel()->text(), "No published ports");
    EXPECT_EQ(api->volumesEditor()->emptyLabel()->text(), "No volume mounts");
    typePort(*worker->portsEditor(), "", "53");
    typePort(*api->portsEditor(), "9090", "90");

    harness.compose->hold("save web");
    api->portsEditor()->addButton()->click();
    ASSERT_TRUE(runUntil([&] { return harness.compose->started("save web"); }));
    const auto everyButton = [&] {
        std::vector<QPushButton*> buttons = {worker->portsEditor()->addButton(),
                                             api->portsEditor()->addButton()};
        for (auto* card : {api, worker}) {
            for (auto* row : card->portsEditor()->entryRows()) {
                buttons.push_back(row->deleteButton());
            }
            for (auto* row : card->volumesEditor()->entryRows()) {
                buttons.push_back(row->deleteButton());
            }
        }
        return buttons;
    };
    for (QPushButton* button : everyButton()) {
        EXPECT_FALSE(button->isEnabled());
    }
    harness.compose->release("save web");
    ASSERT_TRUE(runUntil([&] { return !page.editGate().isApplying(); }));
    EXPECT_TRUE(worker->portsEditor()->addButton()->isEnabled());
    for (auto* row : worker->volumesEditor()->entryRows()) {
        EXPECT_TRUE(row->deleteButton()->isEnabled());
    }
}

// The stack opened again (Back, then the stack) while an edit of its file runs: the new page
// waits for that edit too, since a second one would start from the text the first replaces.
TEST_F(ServiceEditorsTest, AnEditStartedOnAnotherPageHoldsThisPageToo) {
    const std::string json = R"({"services":{"api":{"ports":["8080:80"]},"worker":{}}})";
    configure(json);
    harness.compose->answer("config web", json);
    StackDetailView first(web, *harness, chooser);
    typePort(*first.serviceCard("api")->portsEditor(), "9090", "90");
    harness.compose->hold("save web");
    first.serviceCard("api")->portsEditor()->addButton()->click();
    ASSERT_TRUE(runUntil([&] { return harness.compose->started("save web"); }));

    StackDetailView second(web, *harness, chooser);
    PortsEditor* ports = second.serviceCard("api")->portsEditor();
    typePort(*ports, "7070", "70");
    EXPECT_TRUE(second.editGate().isApplying());
    EXPECT_FALSE(ports->addButton()->isEnabled());
    for (auto* row : ports->entryRows()) {
        EXPECT_FALSE(row->deleteButton()->isEnabled());
    }
    harness.compose->release("save web");
    ASSERT_TRUE(runUntil([&] { return !second.editGate().isApplying(); }));
    EXPECT_TRUE(ports->addButton()->isEnabled());
}

TEST_F(ServiceEditorsTest, DeletingRemovesTheEntryAtOnce) {
    const std::string file =
        "services:\n  api:\n    image: nginx\n    ports:\n      - \"8080:80\"\n"
        "    volumes:\n      - ./data:/data\n";
    std::ofstream(web.fileURL, std::ios::trunc) << file;
    configure(R"({"services":{"api":{"ports":["8080:80"],"volumes":["./data:/data"]}}})");
    harness.compose->answer("config web", R"({"services":{"api":{"volumes":["./data:/data"]}}})");
    PortsEditor ports(web, "api", *harness, gate);
    VolumesEditor volumes(web, "api", *harness, gate, chooser);
    ports.show();
    volumes.show();
    ASSERT_EQ(ports.entryRows().size(), 1u);
    ASSERT_EQ(volumes.entryRows().size(), 1u);
    EXPECT_EQ(volumes.entryRows()[0]->deleteButton()->accessibleName(),
              "Delete volume mapping ./data to /data");

    // No dialog asks first: the click edits the file.
    ports.entryRows()[0]->deleteButton()->click();
    EXPECT_EQ(ports.findChild<QDialog*>(), nullptr);
    ASSERT_TRUE(
        runUntil([&] { return !gate.isApplying() && harness.compose->count("config web") == 1; }));
    EXPECT_EQ(harness.compose->count("save web"), 1);
    EXPECT_EQ(harness->stackMessage(), "Removed 8080:80 from api.");
    EXPECT_EQ(readFile(web.fileURL).find("8080:80"), std::string::npos);
    EXPECT_TRUE(ports.listedLabels().isEmpty());

    ASSERT_EQ(volumes.entryRows().size(), 1u);
    harness.compose->answer("config web", R"({"services":{"api":{}}})");
    volumes.entryRows()[0]->deleteButton()->click();
    EXPECT_EQ(volumes.findChild<QDialog*>(), nullptr);
    ASSERT_TRUE(
        runUntil([&] { return !gate.isApplying() && harness.compose->count("config web") == 2; }));
    EXPECT_EQ(harness.compose->count("save web"), 2);
    EXPECT_EQ(harness->stackMessage(), "Removed ./data:/data from api.");
    EXPECT_EQ(readFile(web.fileURL).find("./data:/data"), std::string::npos);
    EXPECT_TRUE(volumes.listedLabels().isEmpty());
}

} // namespace
} // namespace tidewell::test
