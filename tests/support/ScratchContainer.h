#pragma once

#include "core/api/DockerAPIClient.h"

#include <string>

namespace tidewell::testing {

// A container made on a real engine for one test from a create body, and force-removed (waiting
// until the engine no longer holds it) when the test ends.
class ScratchContainer {
public:
    ScratchContainer(const DockerAPIClient& client, const std::string& name,
                     const std::string& body);
    ~ScratchContainer();
    ScratchContainer(const ScratchContainer&) = delete;
    ScratchContainer& operator=(const ScratchContainer&) = delete;

    const std::string& id() const { return id_; }

private:
    const DockerAPIClient& client_;
    std::string id_;
};

} // namespace tidewell::testing
