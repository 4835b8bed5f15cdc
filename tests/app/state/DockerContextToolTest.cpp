#include "app/state/DockerContextTool.h"

#include "core/runtime/DockerCLI.h"
#include "support/ScopedVariable.h"
#include "support/TemporaryDirectory.h"

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

// The real `docker` tool, reached through a wrapper that notes each run, against a Docker
// configuration folder of its own.
namespace tidewell {
namespace {

namespace fs = std::filesystem;
using testing::ScopedVariable;

// Every change sets a file's change time to the clock's time, and only a test can set the
// modification time elsewhere.
long long newestChange(const fs::path& folder) {
    long long newest = 0;
    const auto look = [&](const fs::path& path) {
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0) {
            newest =
                std::max(newest, status.st_ctim.tv_sec * 1000000000LL + status.st_ctim.tv_nsec);
        }
    };
    look(folder);
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        look(entry.path());
    }
    return newest;
}

// A change made in the clock tick in which the tool looks may leave no trace in the file times,
// so the tool does not keep an answer read in that tick; letting the tick pass makes the
// counts below exact.
void letTheClockTickPass(const fs::path& folder) {
    const long long newest = newestChange(folder);
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec * 1000000000LL + now.tv_nsec > newest) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(DockerContextToolTest, AsksTheToolAgainOnlyWhenItsConfigurationChanged) {
    const auto docker = DockerCLI::executablePath();
    ASSERT_TRUE(docker) << "the docker CLI is not installed";
    testing::TemporaryDirectory folder{"twdt"};
    const fs::path config = folder / "config";
    ScopedVariable configVariable{"DOCKER_CONFIG", config.string()};
    ScopedVariable host{"DOCKER_HOST", std::nullopt};
    ScopedVariable context{"DOCKER_CONTEXT", std::nullopt};
    const fs::path runs = folder / "runs";
    const fs::path wrapper = folder / "docker";
    {
        std::ofstream script(wrapper);
        script << "#!/bin/sh\necho \"$*\" >>" << runs << "\nexec " << *docker << " \"$@\"\n";
    }
    fs::permissions(wrapper, fs::perms::owner_all);
    const auto runCount = [&] {
        std::ifstream in(runs);
        return static_cast<int>(
            std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    };
    const auto tool = [&](const std::vector<std::string>& arguments) {
        DockerCLI::run(arguments, std::nullopt, {*docker});
    };
    const auto rewriteInPlace = [&](const std::string& from, const std::string& to) {
        std::ifstream in(config / "config.json");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.replace(text.find(from), from.size(), to);
        std::fstream out(config / "config.json", std::ios::in | std::ios::out);
        out << text;
    };

    DockerCLIContextTool reader({wrapper.string()});
    struct Step {
        std::string what;
        std::function<void()> change;
        std::optional<std::string> active;
        bool asksTheTool;
    };
    const std::vector<Step> steps = {
        {"first read", [] {}, "default", true},
        {"nothing changed", [] {}, "default", false},
        {"a context created",
         [&] {
             tool({"context", "create", "tidewell", "--docker", "host=unix:///twdt.sock"});
         },
         "default", true},
        {"another context created",
         [&] {
             tool({"context", "create", "workshop", "--docker", "host=unix:///twdt.sock"});
         },
         "default", true},
        {"nothing changed", [] {}, "default", false},
        {"context use",
         [&] {
             tool({"context", "use", "tidewell"});
         },
         "tidewell", true},
        {"nothing changed", [] {}, "tidewell", false},
        {"the file edited in place, same size",
         [&] { rewriteInPlace("\"tidewell\"", "\"workshop\""); }, "workshop", true},
        {"nothing changed", [] {}, "workshop", false},
        {"an override set", [&] { context.set("tidewell"); }, "tidewell", true},
        {"the override gone", [&] { context.set(std::nullopt); }, "workshop", true},
        {"a file stamped in the future",
         [&] {
             const timespec times[2] = {{::time(nullptr) + 3600, 0}, {::time(nullptr) + 3600, 0}};
             ::utimensat(AT_FDCWD, (config / "config.json").c_str(), times, 0);
         },
         "workshop", true},
        {"never trusted", [] {}, "workshop", true},
    };
    for (const auto& step : steps) {
        step.change();
        letTheClockTickPass(folder.path());
        const int before = runCount();
        EXPECT_EQ(reader.activeContext(), step.active) << step.what;
        EXPECT_EQ(runCount() - before, step.asksTheTool ? 1 : 0) << step.what;
    }
}

} // namespace
} // namespace tidewell
