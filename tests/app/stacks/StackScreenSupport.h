#pragma once

#include "app/stacks/FileChooser.h"
#include "app/state/RuntimeViewModel.h"
#include "core/compose/ComposeRunner.h"
#include "tests/app/support/FakeComposeRunner.h"
#include "tests/app/support/ModelHarness.h"

#include <QTemporaryDir>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>

namespace tidewell::test {

// The open panels, answered by the test: each request waits until `answer` is called.
class FakeFileChooser final : public FileChooser {
public:
    struct Request {
        std::string kind; // "compose", "folder", "mount-file", "mount-folder"
        Choice choice;
        std::filesystem::path folder = {}; // where a mount's panel opens
    };

    void chooseComposeFile(QWidget*, Choice choice) override {
        requests.push_back({"compose", std::move(choice)});
    }
    void chooseFolder(QWidget*, Choice choice) override {
        requests.push_back({"folder", std::move(choice)});
    }
    void chooseMountSource(QWidget*, MountKind kind, const std::filesystem::path& folder,
                           Choice choice) override {
        requests.push_back(
            {kind == MountKind::file ? "mount-file" : "mount-folder", std::move(choice), folder});
    }

    // Answers the oldest request still open; false when none is.
    bool answer(std::optional<std::filesystem::path> path) {
        if (requests.empty()) {
            return false;
        }
        Request request = std::move(requests.front());
        requests.pop_front();
        request.choice(std::move(path));
        return true;
    }

    std::deque<Request> requests;
};

// A model whose Compose is the fake and whose stack registry lives in a temporary folder.
// A stack's refresh reads its configuration, then its status, each on a pool thread and resumed
// on the main thread: lets every step of that chain end.
inline void settleStackWork(WorkPools& pools) {
    for (int step = 0; step < 5; ++step) {
        drainEvents();
        pools.sockets().waitForDone();
        pools.processes().waitForDone();
        pools.compose().waitForDone();
    }
    drainEvents();
}

struct StackScreenHarness {
    QTemporaryDir folder;
    WorkPools pools;
    FakeClock clock;
    FakeLoginAgent service;
    FakeUserDefaults defaults;
    std::shared_ptr<SteppedTransport> transport = std::make_shared<SteppedTransport>();
    std::shared_ptr<FakeComposeRunner> compose =
        std::make_shared<FakeComposeRunner>(FakeComposeRunner::Saves::recordAndWrite);
    std::unique_ptr<RuntimeViewModel> model;

    explicit StackScreenHarness(RuntimeState state = RuntimeState::running()) {
        auto client = std::make_shared<DockerAPIClient>(
            transport, DockerRetryPolicy(1, std::chrono::nanoseconds(0)));
        RuntimeViewModel::Wiring wiring{
            "/tmp/tidewell-test/container.sock", client, &pools, &clock, &service, &defaults};
        auto runner = compose;
        wiring.composeRunnerFactory = [runner](const std::string&) { return runner; };
        wiring.stackRegistryURL = path("registry/stacks.json");
        model = std::make_unique<RuntimeViewModel>(std::move(wiring));
        model->setRuntimeState(std::move(state));
    }

    ~StackScreenHarness() {
        model.reset();
        transport->failEverything();
        pools.sockets().waitForDone();
        pools.processes().waitForDone();
        pools.compose().waitForDone();
        drainEvents();
    }

    // Lets the work that showing a screen starts end, so that it clears no message set after it.
    void settle() { settleStackWork(pools); }

    std::filesystem::path path(const std::string& relative) const {
        return std::filesystem::path(folder.path().toStdString()) / relative;
    }

    // A stack whose compose file exists in its own folder under the temporary folder.
    ComposeStack stack(const std::string& name, const std::string& text = "services: {}\n") {
        const auto file = path(name + "/compose.yaml");
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return ComposeStack(Uuid::random(), name, file);
    }

    RuntimeViewModel& operator*() { return *model; }
    RuntimeViewModel* operator->() { return model.get(); }
};

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

inline ComposeServiceStatus status(std::string name, std::string state) {
    ComposeServiceStatus status;
    status.name = std::move(name);
    status.isRunning = state == "running";
    status.state = std::move(state);
    return status;
}

} // namespace tidewell::test
