#pragma once

#include "app/state/Clock.h"
#include "app/state/CommandRunner.h"
#include "app/state/DockerContextTool.h"
#include "app/state/HelperLauncher.h"
#include "app/state/RuntimeShell.h"
#include "core/runtime/ProcessRunner.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// Fakes of the host pieces the model's runtime supervision runs on: outside commands, signals
// and routes, the helper child and the Docker tool. Their calls arrive on pool threads, so each
// keeps its records under a lock.
namespace tidewell::test {

// A monotonic clock that stands still until the test moves it.
class FakeMonotonicClock final : public MonotonicClock {
public:
    Instant now() const override { return now_; }
    void advance(std::chrono::milliseconds by) { now_ += by; }

private:
    Instant now_{std::chrono::hours(1000)};
};

// Answers commands from a script the test sets; records every call.
class FakeCommandRunner final : public CommandRunner {
public:
    struct Call {
        std::string executablePath;
        std::vector<std::string> arguments;
        ProcessRunner::OutputMode output;
        std::optional<ProcessRunner::Seconds> timeout;
    };
    // Answers one call; it may throw as the runner would. The default answers status 0 and no
    // output.
    using Script = std::function<ProcessRunner::Result(const std::string& executablePath,
                                                       const std::vector<std::string>& arguments)>;

    void setScript(Script script) {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
    }

    ProcessRunner::Result
    run(const std::string& executablePath, const std::vector<std::string>& arguments,
        ProcessRunner::OutputMode output, const std::optional<ProcessRunner::Environment>&,
        std::optional<ProcessRunner::Seconds> timeout, ProcessRunner::Seconds) override {
        Script script;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({executablePath, arguments, output, timeout});
            script = script_;
        }
        return script ? script(executablePath, arguments) : ProcessRunner::Result{};
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // How many calls ran `executablePath` with exactly `arguments`.
    int count(const std::string& executablePath, const std::vector<std::string>& arguments) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& call : calls_) {
            n += call.executablePath == executablePath && call.arguments == arguments;
        }
        return n;
    }

private:
    mutable std::mutex mutex_;
    Script script_;
    std::vector<Call> calls_;
};

class FakeRuntimeShell final : public RuntimeShell {
public:
    void terminate(const std::string& executablePath) override {
        std::lock_guard lock(mutex_);
        terminated_.push_back(executablePath);
    }
    std::string routingTable() override {
        std::lock_guard lock(mutex_);
        ++routeReads_;
        return routes_;
    }
    void setRoutes(std::string routes) {
        std::lock_guard lock(mutex_);
        routes_ = std::move(routes);
    }
    std::vector<std::string> terminated() const {
        std::lock_guard lock(mutex_);
        return terminated_;
    }
    int routeReads() const {
        std::lock_guard lock(mutex_);
        return routeReads_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> terminated_;
    std::string routes_;
    int routeReads_ = 0;
};

// A child whose life the test decides.
class FakeChild final : public ChildProcessHandle {
public:
    std::atomic<bool> running{true};
    bool isRunning() const override { return running.load(); }
};

// Launches fake children (main thread only); a launch can be made to fail.
class FakeHelperLauncher final : public HelperLauncher {
public:
    struct Launch {
        std::string executablePath;
        std::vector<std::string> arguments;
        std::shared_ptr<FakeChild> child;
    };
    std::vector<Launch> launches;
    // Thrown by the next launches while set.
    std::function<void()> failure;
    // Whether the children start out running.
    bool childrenRun = true;

    std::shared_ptr<ChildProcessHandle> launch(const std::string& executablePath,
                                               const std::vector<std::string>& arguments,
                                               int logDescriptor) override {
        if (failure) {
            failure();
        }
        if (logDescriptor < 0) {
            throw std::logic_error("no log descriptor");
        }
        auto child = std::make_shared<FakeChild>();
        child->running = childrenRun;
        launches.push_back({executablePath, arguments, child});
        return child;
    }
};

// The Docker tool's context state in memory. Installs and reads of the active context can be
// held until the test lets them go; installs and removals can be made to fail.
class FakeDockerContextTool final : public DockerContextTool {
public:
    // A held read answers what was active when it started.
    std::optional<std::string> activeContext() override {
        std::unique_lock lock(mutex_);
        const auto answer = active_;
        const int index = readsStarted_++;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !holdingReads_ || releasedReads_.contains(index); });
        return answer;
    }
    std::set<std::string> installedContexts() override {
        std::lock_guard lock(mutex_);
        if (!installedReadable_) {
            throw std::runtime_error("context ls failed");
        }
        return installed_;
    }
    DockerSocketStatus defaultSocketStatus() override { return {"/var/run/docker.sock", false}; }

    void installContext(const std::string& socketPath,
                        const DockerContextOwnershipStore&) override {
        std::unique_lock lock(mutex_);
        operations_.push_back("install " + socketPath);
        if (installFailure_) {
            throw std::runtime_error(*installFailure_);
        }
        ++running_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !holding_ || released_ > 0; });
        if (holding_) {
            --released_;
        }
        --running_;
        installed_.insert("tidewell");
        active_ = activeAfterInstall_;
    }
    bool uninstallContext(const DockerContextOwnershipStore&) override {
        std::lock_guard lock(mutex_);
        operations_.push_back("uninstall");
        if (uninstallFailure_) {
            throw std::runtime_error(*uninstallFailure_);
        }
        const bool removed = installed_.erase("tidewell") > 0 && createdByUs_;
        if (active_ == "tidewell") {
            active_ = "default";
        }
        return removed;
    }

    void setActive(std::optional<std::string> active) {
        std::lock_guard lock(mutex_);
        active_ = std::move(active);
    }
    void setInstalled(std::set<std::string> names, bool readable = true) {
        std::lock_guard lock(mutex_);
        installed_ = std::move(names);
        installedReadable_ = readable;
    }
    // The context a client uses after an install (the product's, unless overridden).
    void setActiveAfterInstall(std::optional<std::string> active) {
        std::lock_guard lock(mutex_);
        activeAfterInstall_ = std::move(active);
    }
    void setCreatedByUs(bool created) {
        std::lock_guard lock(mutex_);
        createdByUs_ = created;
    }
    // Installs wait for `releaseInstall` from now on.
    void holdInstalls() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void releaseInstall() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    // Lets every held install and read go, now and later.
    void releaseAll() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        holdingReads_ = false;
        changed_.notify_all();
    }
    // Installs and removals throw these texts while set.
    void failInstalls(std::optional<std::string> failure) {
        std::lock_guard lock(mutex_);
        installFailure_ = std::move(failure);
    }
    void failUninstalls(std::optional<std::string> failure) {
        std::lock_guard lock(mutex_);
        uninstallFailure_ = std::move(failure);
    }
    // Reads of the active context wait for `releaseRead` of their index (0 for the first read
    // from now on) from now on.
    void holdReads() {
        std::lock_guard lock(mutex_);
        holdingReads_ = true;
        readsStarted_ = 0;
        releasedReads_.clear();
    }
    void releaseRead(int index) {
        std::lock_guard lock(mutex_);
        releasedReads_.insert(index);
        changed_.notify_all();
    }
    int readsStarted() const {
        std::lock_guard lock(mutex_);
        return readsStarted_;
    }
    int runningInstalls() const {
        std::lock_guard lock(mutex_);
        return running_;
    }
    std::vector<std::string> operations() const {
        std::lock_guard lock(mutex_);
        return operations_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> active_ = std::string("default");
    std::optional<std::string> activeAfterInstall_ = std::string("tidewell");
    std::set<std::string> installed_{"default"};
    bool installedReadable_ = true;
    bool createdByUs_ = true;
    bool holding_ = false;
    int released_ = 0;
    int running_ = 0;
    std::vector<std::string> operations_;
    std::optional<std::string> installFailure_;
    std::optional<std::string> uninstallFailure_;
    bool holdingReads_ = false;
    int readsStarted_ = 0;
    std::set<int> releasedReads_;
};

} // namespace tidewell::test
