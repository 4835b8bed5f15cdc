#include "app/state/Ellipsis.h"
#include "app/state/OffThread.h"
#include "app/state/RuntimeViewModel.h"
#include "core/api/ShownText.h"
#include "core/compose/ComposeProjectDiscovery.h"
#include "core/compose/ComposeRunner.h"
#include "core/compose/FileURL.h"
#include "core/compose/StackRegistry.h"
#include "core/support/AtomicFile.h"
#include "core/support/Text.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <type_traits>

namespace tidewell {

namespace {

const std::string newComposeFileName = "compose.yaml";
const std::string contentFolderName = "static";
constexpr std::string_view allowedNameCharacters = "abcdefghijklmnopqrstuvwxyz0123456789_-";

// Callers hand in a named lambda: one made inside the co_await expression is destroyed twice
// by this compiler.
template <typename Call>
QCoro::Task<CallOutcome<std::invoke_result_t<Call&>>> attempt(QThreadPool& pool, Call call) {
    CallOutcome<std::invoke_result_t<Call&>> outcome;
    try {
        outcome.result = co_await offThread(pool, std::move(call));
    } catch (const std::exception& error) {
        outcome.failure = errorText(error);
    }
    co_return outcome;
}

// Files one entry of a stack that was read (its configuration or its services' status) under the
// stack's id in the model's map of such entries; a failed read leaves the map as it was and says
// "`failure`: reason" in the stack message.
template <typename Result, typename Entries>
void fileStackEntry(RuntimeViewModel* model, CallOutcome<Result> read, Uuid id,
                    const std::string& failure, const Entries& (RuntimeViewModel::*entries)() const,
                    void (RuntimeViewModel::*store)(Entries)) {
    if (!read.result) {
        model->setStackMessage(failure + ": " + read.failure);
        return;
    }
    auto updated = (model->*entries)();
    updated.insert_or_assign(id, std::move(*read.result));
    (model->*store)(std::move(updated));
}

// Awaits one stack's refresh and files it the moment it arrives, so the results stand in the
// order the children finished.
template <typename StackRefresh>
QCoro::Task<> collect(QCoro::Task<StackRefresh> child,
                      std::shared_ptr<std::vector<StackRefresh>> results) {
    results->push_back(co_await std::move(child));
}

// A file URL as the model compares and stores it: absolute (a relative path is taken against
// the working folder, as a file URL made from it would be) and lexically standardised.
std::filesystem::path standardizedLocation(const std::filesystem::path& location) {
    std::error_code ignored;
    const auto absolute =
        location.is_absolute() ? location : std::filesystem::absolute(location, ignored);
    return fileurl::standardized(absolute.empty() ? location : absolute);
}

std::string lastComponent(const std::filesystem::path& path) {
    return fileurl::standardized(path).filename().string();
}

// The service named `service` in the stack's configuration as last read, or none.
const ComposeService* lastReadService(const RuntimeViewModel::StackModels& models,
                                      const ComposeStack& stack, const std::string& service) {
    const auto model = models.find(stack.id);
    if (model == models.end()) {
        return nullptr;
    }
    for (const auto& each : model->second.services) {
        if (each.name == service) {
            return &each;
        }
    }
    return nullptr;
}

// The read of `stack` in flight in `reads`, when there is one for that very record.
template <typename Reads>
auto joinable(const Reads& reads, const ComposeStack& stack)
    -> decltype(reads.begin()->second.call) {
    const auto found = reads.find(stack.id);
    if (found == reads.end() || !(found->second.stack == stack)) {
        return nullptr;
    }
    return found->second.call;
}

} // namespace

// One stack's refresh.
struct RuntimeViewModel::StackRefresh {
    Uuid id;
    std::string name;
    std::optional<ComposeProjectModel> config;
    std::optional<std::string> configError;
    std::vector<ComposeServiceStatus> status;
    std::optional<std::string> statusError;
};

template <typename Result, typename Call>
QCoro::Task<CallOutcome<Result>>
RuntimeViewModel::readShared(StackReads<Result> RuntimeViewModel::*readsOf, ComposeStack stack,
                             bool afterChange, Call call) {
    QPointer<RuntimeViewModel> self(this);
    if (auto running = joinable(this->*readsOf, stack)) {
        if (!afterChange) {
            co_return co_await running->outcome();
        }
        // That read may have begun before the caller's change: let it end, then read again,
        // together with any other caller that has been waiting for the same.
        (void)co_await running->outcome();
        if (!self) {
            co_return CallOutcome<Result>{};
        }
        if (auto next = joinable(this->*readsOf, stack)) {
            co_return co_await next->outcome();
        }
    }
    auto shared = std::make_shared<SharedCall<Result>>();
    (this->*readsOf).insert_or_assign(stack.id, StackRead<Result>{stack, shared});
    CallOutcome<Result> outcome = co_await attempt(pools_->compose(), std::move(call));
    if (self) {
        auto& reads = this->*readsOf;
        if (const auto found = reads.find(stack.id);
            found != reads.end() && found->second.call == shared) {
            reads.erase(found);
        }
    }
    shared->finish(outcome);
    co_return outcome;
}

QCoro::Task<CallOutcome<ComposeProjectModel>> RuntimeViewModel::readStackConfig(ComposeStack stack,
                                                                                bool afterChange) {
    auto runner = composeRunner();
    auto call = [runner, stack] { return runner->config(stack); };
    co_return co_await readShared<ComposeProjectModel>(
        &RuntimeViewModel::stackConfigReads_, std::move(stack), afterChange, std::move(call));
}

QCoro::Task<CallOutcome<std::vector<ComposeServiceStatus>>>
RuntimeViewModel::readStackStatus(ComposeStack stack, bool afterChange) {
    auto runner = composeRunner();
    auto call = [runner, stack] { return runner->status(stack); };
    co_return co_await readShared<std::vector<ComposeServiceStatus>>(
        &RuntimeViewModel::stackStatusReads_, std::move(stack), afterChange, std::move(call));
}

QCoro::Task<RuntimeViewModel::StackRefresh>
RuntimeViewModel::refreshListedStack(ComposeStack stack) {
    QPointer<RuntimeViewModel> self(this);
    StackRefresh result{stack.id, stack.name, std::nullopt, std::nullopt, {}, std::nullopt};
    auto config = co_await readStackConfig(stack, false);
    if (!self) {
        co_return result;
    }
    if (config.result) {
        result.config = std::move(config.result);
    } else {
        result.configError = std::move(config.failure);
    }
    // The status is read also when the configuration was not: a running stack whose file has
    // gone bad still shows its services.
    auto status = co_await readStackStatus(std::move(stack), false);
    if (status.result) {
        result.status = std::move(*status.result);
    } else {
        result.statusError = std::move(status.failure);
    }
    co_return result;
}

std::shared_ptr<const ComposeRunnerInterface> RuntimeViewModel::composeRunner() const {
    if (composeRunnerFactory_) {
        return composeRunnerFactory_(socketPath_);
    }
    return std::make_shared<ComposeRunner>(socketPath_);
}

const std::string& RuntimeViewModel::starterTemplate() {
    static const std::string text = "services:\n"
                                    "  webserver:\n"
                                    "    image: quillon/docker-static-website:latest\n"
                                    "    restart: always\n"
                                    "    ports:\n"
                                    "      - \"3000:3000\"\n"
                                    "    volumes:\n"
                                    "      - ./static:/home/static";
    return text;
}

std::string RuntimeViewModel::sanitizedStackName(const std::string& name) {
    const std::string lower = text::lowercased(name);
    std::string out;
    out.reserve(lower.size());
    std::size_t offset = 0;
    while (offset < lower.size()) {
        const char32_t scalar = text::nextScalar(lower, offset);
        if (scalar < 0x80 &&
            allowedNameCharacters.find(static_cast<char>(scalar)) != std::string_view::npos) {
            out.push_back(static_cast<char>(scalar));
        } else {
            out.push_back('-');
        }
    }
    // Compose runs only a project whose name begins with a letter or a digit.
    out.erase(0, out.find_first_not_of("-_"));
    return out;
}

std::string RuntimeViewModel::uniqueStackName(const std::string& base) const {
    const auto taken = [this](const std::string& name) {
        return std::any_of(stacks_.begin(), stacks_.end(),
                           [&](const ComposeStack& stack) { return stack.name == name; });
    };
    if (!taken(base)) {
        return base;
    }
    for (long long n = 2;; ++n) {
        std::string candidate = base + "-" + std::to_string(n);
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

void RuntimeViewModel::loadStacks() {
    try {
        auto loaded = StackRegistry(stackRegistryURL_).load();
        setStacks(std::move(loaded));
        setStacksErrorMessage(std::nullopt);
    } catch (const std::exception& error) {
        setStacksErrorMessage("Could not read the stack registry: " + errorText(error));
    }
}

void RuntimeViewModel::persistStacks() {
    const StackRegistry registry(stackRegistryURL_);
    // A file that does not read back holds stacks the user registered: it is moved aside, never
    // written over, and the message says where it went.
    std::optional<std::filesystem::path> setAside;
    bool unreadable = false;
    std::error_code probe;
    if (std::filesystem::is_regular_file(registry.url(), probe)) {
        try {
            (void)registry.load();
        } catch (const std::exception&) {
            unreadable = true;
        }
    }
    try {
        // An entry that would not read back is refused before anything on disk moves.
        (void)StackRegistry::encode(stacks_);
        if (unreadable) {
            setAside = registry.setAside(clock_->now());
        }
        registry.save(stacks_);
    } catch (const std::exception& error) {
        std::string message = "Could not save the stack registry: " + errorText(error);
        if (setAside) {
            message += " The unreadable registry was moved to " + setAside->string() + ".";
        }
        setStacksErrorMessage(std::move(message));
        return;
    }
    if (setAside) {
        setStacksErrorMessage("The stack registry could not be read, so it was moved to " +
                              setAside->string() + " and a new one was started.");
    }
}

QCoro::Task<> RuntimeViewModel::refreshStacks() {
    const int comeUp = comeUps_;
    const auto listed = ComposeProjectDiscovery::merge(stacks_, discoveredProjects_);
    if (listed.empty()) {
        setStackModels({});
        setStackStatuses({});
        markRead(ResourceList::stackStatuses, comeUp);
        co_return;
    }
    QPointer<RuntimeViewModel> self(this);
    auto results = std::make_shared<std::vector<StackRefresh>>();
    std::vector<QCoro::Task<>> children;
    children.reserve(listed.size());
    for (const ComposeStack& stack : listed) {
        // Every child starts here, before any is awaited, so they run side by side.
        children.push_back(collect(refreshListedStack(stack), results));
    }
    for (auto& child : children) {
        co_await child;
    }
    if (!self) {
        co_return;
    }
    StackModels models;
    StackStatuses statuses;
    // A stack that joined the list while this refresh ran (found among the containers, or
    // added) was read on its own; what that read filed is not this refresh's to drop.
    std::set<Uuid> read;
    for (const ComposeStack& stack : listed) {
        read.insert(stack.id);
    }
    for (const ComposeStack& stack : ComposeProjectDiscovery::merge(stacks_, discoveredProjects_)) {
        if (read.contains(stack.id)) {
            continue;
        }
        if (const auto model = stackModels_.find(stack.id); model != stackModels_.end()) {
            models.insert_or_assign(stack.id, model->second);
        }
        if (const auto status = stackStatuses_.find(stack.id); status != stackStatuses_.end()) {
            statuses.insert_or_assign(stack.id, status->second);
        }
    }
    std::vector<std::string> failures;
    for (StackRefresh& result : *results) {
        if (result.config) {
            models.insert_or_assign(result.id, std::move(*result.config));
        }
        if (!result.statusError) {
            statuses.insert_or_assign(result.id, std::move(result.status));
        }
        if (result.configError) {
            failures.push_back(result.name + ": " + *result.configError);
        }
        if (result.statusError) {
            failures.push_back(result.name + " status: " + *result.statusError);
        }
    }
    setStackModels(std::move(models));
    setStackStatuses(std::move(statuses));
    markRead(ResourceList::stackStatuses, comeUp);
    if (failures.empty()) {
        setStackMessage(std::nullopt);
    } else {
        std::string joined;
        for (const auto& failure : failures) {
            joined += (joined.empty() ? "" : ", ") + failure;
        }
        setStackMessage("Some stacks could not be refreshed: " + joined);
    }
}

QCoro::Task<> RuntimeViewModel::refreshStackConfig(ComposeStack stack) {
    QPointer<RuntimeViewModel> self(this);
    auto read = co_await readStackConfig(stack, true);
    if (self) {
        fileStackEntry(this, std::move(read), stack.id, "Could not parse " + stack.name,
                       &RuntimeViewModel::stackModels, &RuntimeViewModel::setStackModels);
    }
}

// Only ever asked for after an action, which changes what the read would find.
QCoro::Task<> RuntimeViewModel::refreshStackStatus(ComposeStack stack) {
    QPointer<RuntimeViewModel> self(this);
    auto read = co_await readStackStatus(stack, true);
    if (self) {
        fileStackEntry(this, std::move(read), stack.id, "Could not read status for " + stack.name,
                       &RuntimeViewModel::stackStatuses, &RuntimeViewModel::setStackStatuses);
    }
}

QCoro::Task<std::optional<std::string>> RuntimeViewModel::readComposeFile(ComposeStack stack) {
    // The file is the user's: it may be large, a link, or a pipe nobody writes to, so no byte of
    // it is read on the main thread, nor is its text made ready to show there.
    auto read = [file = stack.fileURL]() -> std::optional<std::string> {
        try {
            auto text = readFileIfExists(file);
            if (text && text::isValidUtf8(*text)) {
                return ShownText::bounded(*text, ShownText::Keep::first, "the compose file");
            }
        } catch (const std::exception&) {
        }
        return std::nullopt;
    };
    co_return co_await offThread(pools_->compose(), std::move(read));
}

QCoro::Task<> RuntimeViewModel::refreshStack(ComposeStack stack) {
    QPointer<RuntimeViewModel> self(this);
    co_await refreshStackConfig(stack);
    if (!self) {
        co_return;
    }
    co_await refreshStackStatus(std::move(stack));
}

QCoro::Task<> RuntimeViewModel::runStackAction(ComposeStack stack, std::string verb,
                                               std::string pastTense, StackOperation operation) {
    // Gate, slot check and taking the slot happen with no wait in between.
    if (!runtimeState_.allowsMutations() || busyStackID_) {
        co_return;
    }
    setBusyStackID(stack.id);
    setStackMessage(verb + " " + stack.name + ellipsis);

    QPointer<RuntimeViewModel> self(this);
    auto runner = composeRunner();
    auto call = [runner, operation = std::move(operation)] { return operation(*runner); };
    auto act = co_await attempt(pools_->compose(), std::move(call));
    if (!self) {
        co_return;
    }
    if (!act.result) {
        setStackMessage(stack.name + " failed: " + act.failure);
        // A failed run may still have changed the services (an up that started one of two), so
        // the status is read again; the failure stays the message, as it is what the user needs.
        auto read = co_await readStackStatus(stack, true);
        if (!self) {
            co_return;
        }
        if (read.result) {
            auto statuses = stackStatuses_;
            statuses.insert_or_assign(stack.id, std::move(*read.result));
            setStackStatuses(std::move(statuses));
        }
        setBusyStackID(std::nullopt);
        co_return;
    }
    const std::string& output = *act.result;
    setStackMessage(output.empty() ? stack.name + " " + pastTense + "." : output);
    // The slot stays taken while the status is read again.
    co_await refreshStackStatus(stack);
    if (!self) {
        co_return;
    }
    setBusyStackID(std::nullopt);
}

QCoro::Task<> RuntimeViewModel::upStack(ComposeStack stack) {
    StackOperation operation = [stack](const ComposeRunnerInterface& runner) {
        return runner.up(stack);
    };
    co_await runStackAction(stack, "Bringing up", "is up", std::move(operation));
}

QCoro::Task<> RuntimeViewModel::downStack(ComposeStack stack, bool removeVolumes) {
    StackOperation operation = [stack, removeVolumes](const ComposeRunnerInterface& runner) {
        return runner.down(stack, removeVolumes);
    };
    co_await runStackAction(stack, "Taking down", "is down", std::move(operation));
}

QCoro::Task<> RuntimeViewModel::restartStack(ComposeStack stack) {
    StackOperation operation = [stack](const ComposeRunnerInterface& runner) {
        return runner.restart(stack);
    };
    co_await runStackAction(stack, "Restarting", "restarted", std::move(operation));
}

QCoro::Task<> RuntimeViewModel::addStack(std::filesystem::path fileURL) {
    const std::filesystem::path url = standardizedLocation(fileURL);
    for (const ComposeStack& stack : stacks_) {
        if (standardizedLocation(stack.fileURL) == url) {
            setStackMessage(lastComponent(fileURL) + " is already registered.");
            co_return;
        }
    }
    const std::string name = uniqueStackName(ComposeStack::suggestedName(url));
    ComposeStack stack(Uuid::random(), name, url);
    auto stacks = stacks_;
    stacks.push_back(stack);
    setStacks(std::move(stacks));
    persistStacks();
    setStackMessage("Added " + name + ".");
    co_await refreshStackConfig(std::move(stack));
}

QCoro::Task<> RuntimeViewModel::createStack(std::string named, std::filesystem::path directory) {
    const std::string name = sanitizedStackName(named);
    if (name.empty()) {
        setStackMessage("Provide a stack name.");
        co_return;
    }
    const std::filesystem::path folder = standardizedLocation(directory);
    const std::filesystem::path file = folder / newComposeFileName;
    const std::string folderName = lastComponent(folder);
    const std::string exists = newComposeFileName + " already exists in " + folderName + ".";

    std::error_code probe;
    // A dangling link counts as something there: writing through it would create its target.
    if (std::filesystem::symlink_status(file, probe).type() !=
        std::filesystem::file_type::not_found) {
        setStacksErrorMessage(exists);
        co_return;
    }
    try {
        if (!createFileAtomically(file, starterTemplate())) {
            // Something took the name after the check; it stays as it is.
            setStacksErrorMessage(exists);
            co_return;
        }
        std::error_code error;
        const std::filesystem::path content = folder / contentFolderName;
        std::filesystem::create_directories(content, error);
        if (error || !std::filesystem::is_directory(content)) {
            throw FileError("create the folder", content.string(), error ? error.value() : ENOTDIR);
        }
    } catch (const std::exception& error) {
        setStacksErrorMessage("Could not write " + newComposeFileName + ": " + errorText(error));
        co_return;
    }
    ComposeStack stack(Uuid::random(), name, file);
    auto stacks = stacks_;
    stacks.push_back(stack);
    setStacks(std::move(stacks));
    persistStacks();
    setStackMessage("Created " + name + " in " + folderName + ".");
    co_await refreshStackConfig(std::move(stack));
}

void RuntimeViewModel::removeStack(const ComposeStack& stack) {
    if (isDiscovered(stack)) {
        setStackMessage(stack.name +
                        " is running, not registered. Take it down to remove it from the list.");
        return;
    }
    const ComposeStack removed = stack; // the caller's reference may point into `stacks`
    auto stacks = stacks_;
    std::erase_if(stacks, [&](const ComposeStack& each) { return each.id == removed.id; });
    setStacks(std::move(stacks));
    auto models = stackModels_;
    models.erase(removed.id);
    setStackModels(std::move(models));
    auto statuses = stackStatuses_;
    statuses.erase(removed.id);
    setStackStatuses(std::move(statuses));
    persistStacks();
    setStackMessage("Unregistered " + removed.name +
                    ". The compose file on disk was left untouched.");
}

std::vector<ComposePortMapping> RuntimeViewModel::ports(const ComposeStack& stack,
                                                        const std::string& service) const {
    const ComposeService* found = lastReadService(stackModels_, stack, service);
    return found != nullptr ? found->ports : std::vector<ComposePortMapping>{};
}

std::vector<ComposeVolumeMount> RuntimeViewModel::volumes(const ComposeStack& stack,
                                                          const std::string& service) const {
    const ComposeService* found = lastReadService(stackModels_, stack, service);
    return found != nullptr ? found->volumes : std::vector<ComposeVolumeMount>{};
}

} // namespace tidewell
