#pragma once

#include "core/compose/ComposeRunner.h"
#include "core/runtime/ProcessRunner.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tidewell::test {

// The real `docker` CLI with its Compose plugin; where the machine has none, the stand-in from
// this tree is handed to the CLI through a private configuration folder.
inline void useDockerCompose(const std::filesystem::path& configFolder) {
    if (std::system("docker compose version >/dev/null 2>&1") == 0) {
        return;
    }
    std::filesystem::create_directories(configFolder / "cli-plugins");
    std::filesystem::copy_file(std::filesystem::path(TIDEWELL_SOURCE_DIR) /
                                   "platform/linux/compose/docker-compose",
                               configFolder / "cli-plugins/docker-compose");
    ::setenv("DOCKER_CONFIG", configFolder.c_str(), 1);
}

// Brings the stack down with its volumes when the test ends, whatever it left running.
struct TakenDownAtEnd {
    ComposeStack stack;
    std::string socket;
    ~TakenDownAtEnd() { ComposeRunner(socket).down(stack, true); }
};

// `docker compose up -d` typed in a terminal in `folder`, against the engine at `socket`: the
// project is named after the folder and its containers carry the folder's compose file in their
// labels. Returns what Compose printed (it may have failed).
inline ProcessRunner::Result upFromTerminal(const std::filesystem::path& folder,
                                            const std::string& socket) {
    auto environment = currentEnvironment();
    environment["DOCKER_HOST"] = "unix://" + socket;
    return ProcessRunner::run("/usr/bin/env",
                              {"-C", folder.string(), "docker", "compose", "up", "-d"},
                              ProcessRunner::OutputMode::capture(true), environment,
                              ProcessRunner::Seconds(180), ProcessRunner::standardGracePeriod);
}

} // namespace tidewell::test
