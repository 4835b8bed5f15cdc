#pragma once

#include "core/api/DockerAPIClient.h"
#include "fakes/FakeEngine.h"
#include "fakes/TimeoutRecordingTransport.h"
#include "support/TemporaryDirectory.h"

#include <memory>
#include <string>
#include <vector>

namespace tidewell::testing {

// A client that makes one attempt per request, talking to a fake engine in a temporary folder of
// its own through a transport that notes each exchange's time-out. The fake answers nothing
// until the test gives it replies.
struct FakeEngineClient {
    FakeEngineClient();

    // The method and target of every request so far.
    std::vector<std::string> sent() const;

    TemporaryDirectory directory;
    FakeEngine engine;
    std::shared_ptr<TimeoutRecordingTransport> transport;
    DockerAPIClient client;
};

} // namespace tidewell::testing
