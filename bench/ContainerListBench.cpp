// Listing 1,000 containers from the fake engine: our fetch, parse and decode into records, beside
// `curl --unix-socket` fetching the same answer from the same socket and
// `docker ps -a --format '{{json .}}'` on that socket, in one run.
//
// Run by hand from a release build:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BUILD_BENCH=ON
//   cmake --build build-bench --target ContainerListBench
//   build-bench/bin/ContainerListBench
// Goals: ours within 1.5 times curl's fetch alone; the docker CLI at least twice as slow as ours.
#include "BenchRatios.h"
#include "core/api/DockerAPIClient.h"
#include "core/api/DockerContainerSummary.h"
#include "fakes/FakeEngine.h"
#include "support/TemporaryDirectory.h"

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using tidewell::testing::FakeEngine;
using tidewell::testing::FakeReply;
using tidewell::testing::FakeRequest;

// One element shaped like an engine's listing of a Compose service's container.
std::string containerJson(int i) {
    char id[65];
    std::snprintf(id, sizeof id, "%064x", i * 2654435761u);
    const std::string n = std::to_string(i);
    return std::string(R"({"Id":")") + id + R"(","Names":["/app-web-)" + n +
           R"("],"Image":"localhost/busybox:latest","ImageID":"sha256:5b0c8e5b1f0a6c1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c","Command":"sleep 3600","Created":17000)" +
           std::to_string(10000 + i) +
           R"(,"Ports":[{"IP":"0.0.0.0","PrivatePort":80,"PublicPort":)" +
           std::to_string(20000 + i) +
           R"(,"Type":"tcp"},{"PrivatePort":443,"Type":"tcp"}],"Labels":{"com.docker.compose.project":"app","com.docker.compose.service":"web","com.docker.compose.container-number":")" +
           n +
           R"(","com.docker.compose.version":"2.29.1"},"State":"running","Status":"Up 2 hours","HostConfig":{"NetworkMode":"app_default"},"NetworkSettings":{"Networks":{"app_default":{"IPAMConfig":null,"Links":null,"Aliases":null,"NetworkID":"4f3c2b1a","EndpointID":"9e8d7c6b","Gateway":"10.89.0.1","IPAddress":"10.89.0.)" +
           std::to_string(2 + i % 250) +
           R"(","IPPrefixLen":24,"MacAddress":"02:42:0a:59:00:02"}}},"Mounts":[]})";
}

struct Fixture {
    Fixture() : engine(directory / "bench.sock") {
        body = "[";
        for (int i = 0; i < 1000; ++i) {
            body += (i == 0 ? "" : ",") + containerJson(i);
        }
        body += "]\n";
        list = FakeReply::json(200, body);
        ping =
            FakeReply::answer(200, "OK", {{"Api-Version", "1.41"}, {"Content-Type", "text/plain"}});
        engine.setHandler([this](const FakeRequest& request) {
            if (request.target.find("/containers/json") != std::string::npos) {
                return list;
            }
            if (request.target.find("/_ping") != std::string::npos) {
                return ping;
            }
            return FakeReply::json(404, R"({"message":"not served here"})");
        });
        dockerConfig = (directory / "docker-config").string();
        std::filesystem::create_directories(dockerConfig);
    }

    tidewell::testing::TemporaryDirectory directory{"twb"};
    FakeEngine engine;
    std::string body;
    FakeReply list;
    FakeReply ping;
    std::string dockerConfig;
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// Runs a program with its output thrown away; true when it exits with 0.
bool run(std::vector<std::string> arguments, const std::vector<std::string>& extraEnvironment) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment(extraEnvironment);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Ours(benchmark::State& state) {
    Fixture& f = fixture();
    const tidewell::DockerAPIClient client(f.engine.socketPath(),
                                           tidewell::DockerRetryPolicy(1, {}));
    for (auto _ : state) {
        auto containers =
            tidewell::DockerAPIClient::decode<std::vector<tidewell::DockerContainerSummary>>(
                client.requestWithRetry("/containers/json?all=1"));
        if (containers.size() != 1000) {
            state.SkipWithError("wrong number of containers");
        }
        benchmark::DoNotOptimize(containers.data());
    }
}
BENCHMARK(Ours)->Name("ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void Curl(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        if (!run({"curl", "-sf", "--unix-socket", f.engine.socketPath(), "-o", "/dev/null",
                  "http://localhost/containers/json?all=1"},
                 {})) {
            state.SkipWithError("curl failed");
        }
    }
}
BENCHMARK(Curl)->Name("curl")->Unit(benchmark::kMillisecond)->UseRealTime();

void DockerCli(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        if (!run({"docker", "ps", "-a", "--format", "{{json .}}"},
                 {"DOCKER_HOST=unix://" + f.engine.socketPath(),
                  "DOCKER_CONFIG=" + f.dockerConfig})) {
            state.SkipWithError("docker ps failed");
        }
    }
}
BENCHMARK(DockerCli)->Name("docker")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tidewell::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("answer size: %zu bytes\n", fixture().body.size());
    tidewell::bench::printRatio(reporter, "fetch and decode vs curl's fetch", "ours", "curl", 1.5,
                                "at most 1.5");
    tidewell::bench::printRatio(reporter, "fetch and decode vs the docker CLI", "ours", "docker",
                                0.5, "at most 0.5, twice as fast");
    benchmark::Shutdown();
    return 0;
}
