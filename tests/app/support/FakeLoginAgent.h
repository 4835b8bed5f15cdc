#pragma once

#include "app/platform/LoginAgent.h"

namespace tidewell::test {

// A login agent whose status the test sets and whose calls it counts.
class FakeLoginAgent final : public LoginAgent {
public:
    LoginAgentStatus currentStatus = LoginAgentStatus::notRegistered;
    int kickstarts = 0;

    LoginAgentStatus status() const override { return currentStatus; }
    void registerAgent() override { currentStatus = LoginAgentStatus::enabled; }
    void unregisterAgent() override { currentStatus = LoginAgentStatus::notRegistered; }
    void kickstart() override { ++kickstarts; }
};

} // namespace tidewell::test
