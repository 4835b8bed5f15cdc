#pragma once

#include "app/stacks/FileChooser.h"
#include "app/state/RuntimeViewModel.h"
#include "core/compose/ComposeRunner.h"
#include "tests/app/support/ModelHarness.h"

#include <QTemporaryDir>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tidewell::test {

// Compose for the stack screens' tests. Calls arrive on pool threads, so everything is locked.
// A call is named by its verb and the stack's name ("config web", "save web"); the answer for
// that name is used, else the one for the verb, else "" ("{}" for a configuration). A saved text
// is written over the compose file unless the save is answered with a failure, as the real
// validated save does.
class StubComposeRunner final : public ComposeRunnerInterface {
public:
    using Answer = std::function<std::string()>;

    void answer(const std::string& call, std::string text) {
        std::lock_guard lock(mutex_);
        answers_[call] = [text] { return text; };
    }
    void fail(const std::string& call, ComposeRunner::RunnerError error) {
        std::lock_guard lock(mutex_);
        answers_[call] = [error]() -> std::string { throw error; };
    }
    void hold(const std::string& call) {
        std::lock_guard lock(mutex_);
        held_.insert(call);
    }
    void release(const std::string& call) {
        std::lock_guard lock(mutex_);
        held_.erase(call);
        changed_.notify_all();
    }
    // How many calls of that name were made.
    int count(const std::string& call) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
    }
    // True once a call of that name has started (it may be held).
    bool started(const std::string& call) const { return count(call) > 0; }

    ComposeProjectModel config(const ComposeStack& stack) const override {
        const std::string text = call("config", stack);
        return ComposeProjectModel::parse(text.empty() ? "{}" : text, stack.name);
    }
    std::vector<ComposeServiceStatus> status(const ComposeStack& stack) const override {
        return ComposeRunner::parseStatus(call("status", stack));
    }
    std::string up(const ComposeStack& stack) const override { return call("up", stack); }
    std::string down(const ComposeStack& stack, bool) const override { return call("down", stack); }
    std::string restart(const ComposeStack& stack) const override { return call("restart", stack); }
    std::string logs(const ComposeStack& stack, const std::optional<std::string>&,
                     long long) const override {
        return call("logs", stack);
    }
    void saveValidated(const std::string& text, const ComposeStack& stack) const override {
        call("save", stack);
        std::ofstream(stack.fileURL, std::ios::binary | std::ios::trunc) << text;
    }

private:
    std::string call(const std::string& verb, const ComposeStack& stack) const {
        const std::string name = verb + " " + stack.name;
        Answer found;
        {
            std::unique_lock lock(mutex_);
            calls_.push_back(name);
            changed_.wait(lock, [&] { return !held_.contains(name); });
            if (auto it = answers_.find(name); it != answers_.end()) {
                found = it->second;
            } else if (auto general = answers_.find(verb); general != answers_.end()) {
                found = general->second;
            }
        }
        return found ? found() : std::string();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, Answer> answers_;
    std::set<std::string> held_;
    mutable std::vector<std::string> calls_;
};

// The open panels, answered by the test: each request waits until `answer` is called.
class FakeFileChooser final : public FileChooser {
public:
    struct Request {
        std::string kind; // "compose", "folder", "mount-file", "mount-folder"
        Choice choice;
    };

    void chooseComposeFile(QWidget*, Choice choice) override {
        requests.push_back({"compose", std::move(choice)});
    }
    void chooseFolder(QWidget*, Choice choice) override {
        requests.push_back({"folder", std::move(choice)});
    }
    void chooseMountSource(QWidget*, MountKind kind, Choice choice) override {
        requests.push_back(
            {kind == MountKind::file ? "mount-file" : "mount-folder", std::move(choice)});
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

// A model whose Compose is the stub and whose stack registry lives in a temporary folder.
struct StackScreenHarness {
    QTemporaryDir folder;
    WorkPools pools;
    FakeClock clock;
    FakeLoginAgent service;
    FakeUserDefaults defaults;
    std::shared_ptr<SteppedTransport> transport = std::make_shared<SteppedTransport>();
    std::shared_ptr<StubComposeRunner> compose = std::make_shared<StubComposeRunner>();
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
        drainEvents();
    }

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
