#pragma once

#include "app/platform/LoginAgent.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace tidewell::test {

// A login agent whose status the test sets and whose calls it counts. While `failure` is set,
// registering and unregistering throw it and change nothing.
class FakeLoginAgent final : public LoginAgent {
public:
    LoginAgentStatus currentStatus = LoginAgentStatus::notRegistered;
    int kickstarts = 0;
    std::optional<std::string> failure;

    LoginAgentStatus status() const override { return currentStatus; }
    void registerAgent() override {
        failIfAsked();
        currentStatus = LoginAgentStatus::enabled;
    }
    void unregisterAgent() override {
        failIfAsked();
        currentStatus = LoginAgentStatus::notRegistered;
    }
    void kickstart() override { ++kickstarts; }

private:
    void failIfAsked() const {
        if (failure) {
            throw std::runtime_error(*failure);
        }
    }
};

} // namespace tidewell::test
