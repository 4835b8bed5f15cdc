#pragma once

#include "core/compose/ComposeRunner.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tidewell::test {

// Compose as the model's tests need it: each call is answered by the test, and can be held
// until the test lets it go. Calls arrive on pool threads; everything here is locked.
//
// A call is named by its verb and the stack's name ("config web", "up web", "save web"); its
// answer is looked up under that name, then under the verb alone; no answer gives "" (an empty
// configuration object for "config"). An answer returns the tool's text or throws.
//
// A saved text is always recorded; with `Saves::recordAndWrite` it is also written over the
// stack's compose file unless the save is answered with a failure, as the real validated save
// does, for screens that read the file back.
class FakeComposeRunner final : public ComposeRunnerInterface {
public:
    using Answer = std::function<std::string()>;
    enum class Saves { record, recordAndWrite };

    explicit FakeComposeRunner(Saves saves = Saves::record) : saves_(saves) {}

    void answer(const std::string& call, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[call] = std::move(answer);
    }
    void answer(const std::string& call, std::string text) {
        answer(call, [text] { return text; });
    }
    void fail(const std::string& call, ComposeRunner::RunnerError error) {
        answer(call, [error]() -> std::string { throw error; });
    }

    // Calls of that name wait until released.
    void hold(const std::string& call) {
        std::lock_guard lock(mutex_);
        held_.insert(call);
    }
    void release(const std::string& call) {
        std::lock_guard lock(mutex_);
        held_.erase(call);
        changed_.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        held_.clear();
        changed_.notify_all();
    }

    // The names of the calls made so far, in the order they started.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // How many calls of that name were made.
    int count(const std::string& call) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
    }
    // True once a call of that name has started (it may be held).
    bool started(const std::string& call) const { return count(call) > 0; }
    // The number of calls running now, and the most that ever ran at once.
    int running() const {
        std::lock_guard lock(mutex_);
        return running_;
    }
    int mostAtOnce() const {
        std::lock_guard lock(mutex_);
        return mostAtOnce_;
    }
    // The texts handed to saveValidated, per stack name.
    std::map<std::string, std::string> saved() const {
        std::lock_guard lock(mutex_);
        return saved_;
    }

    ComposeProjectModel config(const ComposeStack& stack) const override {
        const std::string text = call("config", stack);
        return ComposeProjectModel::parse(text.empty() ? "{}" : text, stack.name);
    }
    std::vector<ComposeServiceStatus> status(const ComposeStack& stack) const override {
        return ComposeRunner::parseStatus(call("status", stack));
    }
    std::string up(const ComposeStack& stack) const override { return call("up", stack); }
    std::string down(const ComposeStack& stack, bool removeVolumes) const override {
        return call(removeVolumes ? "down--volumes" : "down", stack);
    }
    std::string restart(const ComposeStack& stack) const override { return call("restart", stack); }
    std::string logs(const ComposeStack& stack, const std::optional<std::string>&,
                     long long) const override {
        return call("logs", stack);
    }
    void saveValidated(const std::string& text, const ComposeStack& stack,
                       const std::optional<std::string>&) const override {
        call("save", stack);
        if (saves_ == Saves::recordAndWrite) {
            std::ofstream(stack.fileURL, std::ios::binary | std::ios::trunc) << text;
        }
        std::lock_guard lock(mutex_);
        saved_[stack.name] = text;
    }

private:
    std::string call(const std::string& verb, const ComposeStack& stack) const {
        const std::string name = verb + " " + stack.name;
        Answer found;
        {
            std::unique_lock lock(mutex_);
            calls_.push_back(name);
            ++running_;
            mostAtOnce_ = std::max(mostAtOnce_, running_);
            changed_.wait(lock, [&] { return !held_.contains(name) && !held_.contains(verb); });
            if (auto it = answers_.find(name); it != answers_.end()) {
                found = it->second;
            } else if (auto general = answers_.find(verb); general != answers_.end()) {
                found = general->second;
            }
        }
        struct Done {
            const FakeComposeRunner* self;
            ~Done() {
                std::lock_guard lock(self->mutex_);
                --self->running_;
            }
        } done{this};
        return found ? found() : std::string();
    }

    const Saves saves_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, Answer> answers_;
    std::set<std::string> held_;
    mutable std::vector<std::string> calls_;
    mutable int running_ = 0;
    mutable int mostAtOnce_ = 0;
    mutable std::map<std::string, std::string> saved_;
};

} // namespace tidewell::test
