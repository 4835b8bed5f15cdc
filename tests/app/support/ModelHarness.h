#pragma once

#include "app/state/RuntimeViewModel.h"
#include "app/state/WorkPools.h"
#include "tests/app/support/EventLoop.h"
#include "tests/app/support/FakeClock.h"
#include "tests/app/support/FakeLoginAgent.h"
#include "tests/app/support/FakeUserDefaults.h"
#include "tests/app/support/SteppedTransport.h"

#include <QCoroTask>
#include <memory>

namespace tidewell::test {

// A model over the real API client whose exchanges the test answers through a stepped
// transport, with a clock that stands still. Tearing down ends every exchange still held.
struct ModelHarness {
    WorkPools pools;
    FakeClock clock;
    FakeLoginAgent service;
    FakeUserDefaults defaults;
    std::shared_ptr<SteppedTransport> transport = std::make_shared<SteppedTransport>();
    std::unique_ptr<RuntimeViewModel> model;

    explicit ModelHarness(RuntimeState state = RuntimeState::running()) {
        auto client = std::make_shared<DockerAPIClient>(
            transport, DockerRetryPolicy(1, std::chrono::nanoseconds(0)));
        model = std::make_unique<RuntimeViewModel>(RuntimeViewModel::Wiring{
            "/tmp/tidewell-test/container.sock", client, &pools, &clock, &service, &defaults});
        model->setRuntimeState(std::move(state));
    }

    ~ModelHarness() {
        model.reset();
        transport->failEverything();
        pools.sockets().waitForDone();
        pools.processes().waitForDone();
        pools.compose().waitForDone();
        drainEvents();
    }

    RuntimeViewModel& operator*() { return *model; }
    RuntimeViewModel* operator->() { return model.get(); }
};

// Turns the event loop until the task has finished; false when it did not (a broken test).
template <typename T> bool finish(const QCoro::Task<T>& task) {
    return runUntil([&] { return task.isReady(); });
}

// A listed container as the model hands it to its actions.
inline DockerContainerSummary containerRecord(std::string id, std::string name, std::string state) {
    DockerContainerSummary record;
    record.id = std::move(id);
    record.names = std::vector<std::string>{"/" + name};
    record.state = std::move(state);
    return record;
}

// Counts the emissions of one signal.
class SignalCount {
public:
    template <typename Object, typename Signal> SignalCount(Object* object, Signal signal) {
        connection_ = QObject::connect(object, signal, [this] { ++count_; });
    }
    ~SignalCount() { QObject::disconnect(connection_); }
    int operator()() const { return count_; }

private:
    int count_ = 0;
    QMetaObject::Connection connection_;
};

} // namespace tidewell::test
