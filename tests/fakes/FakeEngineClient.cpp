#include "fakes/FakeEngineClient.h"

namespace tidewell::testing {

FakeEngineClient::FakeEngineClient()
    : engine(directory / "e.sock"),
      transport(std::make_shared<TimeoutRecordingTransport>(engine.socketPath())),
      client(transport, {1, {}}) {}

std::vector<std::string> FakeEngineClient::sent() const {
    std::vector<std::string> out;
    for (const auto& request : engine.requests()) {
        out.push_back(request.method + " " + request.target);
    }
    return out;
}

} // namespace tidewell::testing
