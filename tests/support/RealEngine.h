#pragma once

#include "core/api/DockerAPIClient.h"

#include <string>

namespace tidewell::testing {

// The real Docker-compatible engine (podman's service) for the *EngineTest.cpp programs.
//
// Under ctest the engine is started once for every engine test program and its socket is in
// TIDEWELL_TEST_ENGINE_SOCKET. A program run by hand without that variable starts its own
// engine with scripts/engine.sh in a fresh folder on first use and stops it when the process
// exits. When no engine can be had this throws, so engine tests fail; they are never skipped.
class RealEngine {
public:
    // The image every engine holds; nothing can be pulled.
    static constexpr const char* image = "localhost/busybox:latest";

    // The engine's socket path.
    static const std::string& socketPath();
    // The engine's state folder (give it to `scripts/engine.sh env` for podman commands).
    static const std::string& stateDirectory();

    // Force-removes a container a test made and returns only once the engine no longer holds
    // it, also when the removal outlasts its request or fails. A removal still under way when a
    // test ends fails the listings and disk usage of the tests that share the engine. Never
    // throws: it runs in destructors.
    static void removeContainer(const DockerAPIClient& client, const std::string& id);
};

} // namespace tidewell::testing
