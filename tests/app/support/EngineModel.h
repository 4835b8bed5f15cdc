#pragma once

#include "app/state/RuntimeViewModel.h"
#include "app/state/WorkPools.h"
#include "core/support/StrictJson.h"
#include "support/RealEngine.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/FakeClock.h"
#include "tests/app/support/FakeLoginAgent.h"
#include "tests/app/support/FakeUserDefaults.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tidewell::test {

// A model of a real engine in the running state, as the window would hand it over, with every
// message it writes recorded.
class EngineModel {
public:
    explicit EngineModel(const std::string& socket = testing::RealEngine::socketPath())
        : client_(RuntimeViewModel::standardClient(socket)),
          model_(
              RuntimeViewModel::Wiring{socket, client_, &pools_, &clock_, &service_, &defaults_}) {
        model_.setRuntimeState(RuntimeState::running());
        QObject::connect(&model_, &RuntimeViewModel::containerMessageChanged, [this] {
            containerMessages.push_back(model_.containerMessage().value_or(""));
        });
        QObject::connect(&model_, &RuntimeViewModel::resourceMessageChanged, [this] {
            resourceMessages.push_back(model_.resourceMessage().value_or(""));
        });
    }
    EngineModel(const EngineModel&) = delete;
    EngineModel& operator=(const EngineModel&) = delete;

    RuntimeViewModel& operator*() { return model_; }
    RuntimeViewModel* operator->() { return &model_; }
    const RuntimeViewModel* operator->() const { return &model_; }
    const DockerAPIClient& client() const { return *client_; }

    // Runs an operation to its end; `whileRunning` sees the model right after the operation
    // began, before any engine answer could arrive.
    void perform(QCoro::Task<> task, const std::function<void()>& whileRunning = {}) {
        if (whileRunning) {
            whileRunning();
        }
        ASSERT_TRUE(runUntil([&] { return task.isReady(); }, 120000));
    }

    // The container of that name in the model's last listing.
    const DockerContainerSummary* container(const std::string& name) const {
        for (const auto& container : model_.containers()) {
            if (container.name() == name) {
                return &container;
            }
        }
        return nullptr;
    }

    bool running(const std::string& name) const {
        const auto* found = container(name);
        return found != nullptr && found->isRunning();
    }

    // A container from the engine's image that prints "hello from <name>" and then runs until
    // it is told to stop; its id.
    std::string createContainer(const std::string& name,
                                const std::map<std::string, std::string>& labels = {}) {
        const json::Json body = {
            {"Image", testing::RealEngine::image},
            {"StopTimeout", 1},
            {"Labels", labels},
            {"Cmd",
             {"sh", "-c",
              "echo hello from " + name + "; trap 'exit 0' TERM; while true; do sleep 1; done"}}};
        const auto created = client_->request(
            "POST", "/containers/create?name=" + DockerAPIClient::pathEncoded(name), body.dump(),
            std::chrono::seconds(60));
        return json::requiredString(json::parse(created.body), "Id");
    }

    void removeContainer(const std::string& name) {
        testing::RealEngine::removeContainer(*client_, name);
    }

    // Makes `repository`:latest, a copy of the engine's image whose own command is `command`
    // (a Dockerfile CMD line), through a container named `source` that is removed again.
    void commitImage(const std::string& source, const std::string& repository,
                     const std::string& command) {
        createContainer(source);
        client_->request("POST",
                         "/commit?container=" + DockerAPIClient::pathEncoded(source) +
                             "&repo=" + DockerAPIClient::pathEncoded(repository) +
                             "&tag=latest&changes=" + DockerAPIClient::pathEncoded(command),
                         std::string_view("{}"), std::chrono::seconds(60));
        removeContainer(source);
    }

    std::vector<std::string> containerMessages;
    std::vector<std::string> resourceMessages;

private:
    WorkPools pools_;
    FakeClock clock_;
    FakeLoginAgent service_;
    FakeUserDefaults defaults_;
    std::shared_ptr<const DockerAPIClient> client_;
    RuntimeViewModel model_;
};

} // namespace tidewell::test
