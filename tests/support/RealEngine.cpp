#include "support/RealEngine.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace tidewell::testing {

namespace {

int runEngineScript(const std::string& command, const std::string& folder) {
    const std::string script = std::string(TIDEWELL_SOURCE_DIR) + "/scripts/engine.sh";
    std::vector<std::string> arguments = {script, command, folder};
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, script.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Engine {
public:
    Engine() {
        const char* socket = std::getenv("TIDEWELL_TEST_ENGINE_SOCKET");
        if (socket != nullptr && *socket != '\0') {
            socketPath = socket;
            const char* folder = std::getenv("TIDEWELL_TEST_ENGINE_DIR");
            directory =
                folder != nullptr ? folder : std::filesystem::path(socketPath).parent_path();
        } else {
            char name[] = "/tmp/tw-engine-XXXXXX";
            if (::mkdtemp(name) == nullptr) {
                throw std::runtime_error("cannot make a folder for the test engine");
            }
            directory = name;
            socketPath = directory + "/podman.sock";
            owned = true;
            if (runEngineScript("start", directory) != 0) {
                runEngineScript("stop", directory);
                throw std::runtime_error("the test engine did not start (scripts/engine.sh)");
            }
        }
        if (!std::filesystem::is_socket(socketPath)) {
            throw std::runtime_error("no engine socket at " + socketPath);
        }
    }

    ~Engine() {
        if (owned) {
            runEngineScript("stop", directory);
        }
    }

    std::string socketPath;
    std::string directory;
    bool owned = false;
};

Engine& engine() {
    static Engine instance;
    return instance;
}

} // namespace

const std::string& RealEngine::socketPath() {
    return engine().socketPath;
}

const std::string& RealEngine::stateDirectory() {
    return engine().directory;
}

void RealEngine::removeContainer(const DockerAPIClient& client, const std::string& id) {
    using namespace std::chrono_literals;
    const std::string path = "/containers/" + DockerAPIClient::pathEncoded(id);
    try {
        client.request("DELETE", path + "?force=1", std::nullopt, 120s);
    } catch (const std::exception&) {
    }
    // Answers once the container is gone; at once with 404 when it already is.
    try {
        client.request("POST", path + "/wait?condition=removed", std::nullopt, 120s);
    } catch (const std::exception&) {
    }
}

} // namespace tidewell::testing
