#include "app/state/ActionFailure.h"
#include "app/state/Ellipsis.h"
#include "app/state/OffThread.h"
#include "app/state/RuntimeViewModel.h"
#include "core/api/DockerAPIError.h"
#include "core/api/DockerContainerDetail.h"
#include "core/compose/ComposeProjectDiscovery.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace tidewell {

namespace {

// Newest first, then by name: the order a Docker engine lists in, which the screens show as it
// stands ("recent containers" are the first five). podman lists in an order of its own, so
// the newest containers could be anywhere.
void orderNewestFirst(std::vector<DockerContainerSummary>& containers) {
    std::stable_sort(containers.begin(), containers.end(),
                     [](const DockerContainerSummary& a, const DockerContainerSummary& b) {
                         // A container without a creation time counts as the oldest.
                         constexpr auto oldest = std::numeric_limits<std::int64_t>::min();
                         const std::int64_t left = a.created.value_or(oldest);
                         const std::int64_t right = b.created.value_or(oldest);
                         if (left != right) {
                             return left > right;
                         }
                         return a.name() < b.name();
                     });
}

} // namespace

QCoro::Task<> RuntimeViewModel::engineCall(std::function<void(const DockerAPIClient&)> call) {
    co_await onSockets(std::move(call));
}

QCoro::Task<> RuntimeViewModel::withContainer(DockerContainerSummary container, std::string action,
                                              std::optional<std::string> completion,
                                              bool refreshList, bool mutates, ActionBody body) {
    std::function<std::optional<std::string>()> fixed = [completion] { return completion; };
    co_await withContainer(std::move(container), std::move(action), std::move(fixed), refreshList,
                           mutates, std::move(body));
}

QCoro::Task<>
RuntimeViewModel::withContainer(DockerContainerSummary container, std::string action,
                                std::function<std::optional<std::string>()> completion,
                                bool refreshList, bool mutates, ActionBody body) {
    // Gate, busy check and marking happen with no wait in between, so a second request for the
    // same container while one runs finds it busy.
    if (mutates ? !runtimeState_.allowsMutations() : !runtimeState_.isHealthy()) {
        co_return;
    }
    const std::string id = container.id;
    if (busyContainerIDs_.contains(id)) {
        co_return;
    }
    auto busy = busyContainerIDs_;
    busy.insert(id);
    setBusyContainerIDs(std::move(busy));
    setContainerMessage(action + " " + container.name() + ellipsis);

    QPointer<RuntimeViewModel> self(this);
    const std::optional<std::string> failure = co_await failureOf(std::move(body));
    if (!self) {
        co_return;
    }
    if (failure) {
        setContainerMessage("Container action failed: " + *failure);
    } else {
        setContainerMessage(completion());
        if (refreshList) {
            // The container stays busy while the list is read again.
            co_await refreshContainers();
            if (!self) {
                co_return;
            }
        }
    }
    auto remaining = busyContainerIDs_;
    remaining.erase(id);
    setBusyContainerIDs(std::move(remaining));
}

QCoro::Task<> RuntimeViewModel::toggle(DockerContainerSummary container) {
    // Judged once, from the record the screen passed in.
    const bool running = container.isRunning();
    const std::string id = container.id;
    std::function<void(const DockerAPIClient&)> call = [id,
                                                        running](const DockerAPIClient& client) {
        if (running) {
            client.stopContainer(id);
        } else {
            client.startContainer(id);
        }
    };
    ActionBody body = [this, call] { return engineCall(call); };
    // "is ready." would misreport a container that was just stopped.
    const std::string completion = container.name() + (running ? " stopped." : " is ready.");
    const std::string action = running ? "Stopping" : "Starting";
    co_await withContainer(container, action, completion, true, true, body);
}

QCoro::Task<> RuntimeViewModel::remove(DockerContainerSummary container) {
    const std::string id = container.id;
    // Removed elsewhere in the meantime (the engine's 404): what the user asked for holds.
    auto alreadyGone = std::make_shared<std::atomic<bool>>(false);
    std::function<void(const DockerAPIClient&)> call =
        [id, alreadyGone](const DockerAPIClient& client) {
            try {
                client.removeContainer(id, true);
            } catch (const DockerAPIError& error) {
                if (error.kind() != DockerAPIError::Kind::httpStatus || error.statusCode() != 404) {
                    throw;
                }
                *alreadyGone = true;
            }
        };
    ActionBody body = [this, call] { return engineCall(call); };
    std::function<std::optional<std::string>()> completion =
        [alreadyGone, name = container.name()]() -> std::optional<std::string> {
        return *alreadyGone ? name + " was already removed." : "Removed " + name + ".";
    };
    co_await withContainer(container, "Removing", std::move(completion), true, true, body);
}

QCoro::Task<> RuntimeViewModel::run(std::string image) {
    if (!runtimeState_.allowsMutations()) {
        setContainerMessage("Start the runtime before launching a container.");
        co_return;
    }
    // Runs may overlap: nothing here checks for one in progress.
    setIsRunningContainer(true);
    setContainerMessage("Running " + image + ellipsis);
    setContainerOutput(std::nullopt);

    QPointer<RuntimeViewModel> self(this);
    auto runOnce = [image](const DockerAPIClient& client) {
        return client.run(image, std::vector<std::string>{});
    };
    std::optional<DockerRunResult> result;
    std::optional<std::string> failure;
    try {
        result = co_await onSockets(runOnce);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        setContainerMessage("Container failed: " + *failure);
        setIsRunningContainer(false);
        co_return;
    }
    setContainerOutput(result->output);
    setContainerMessage(image + " exited with status " + std::to_string(result->exitCode) + ".");
    co_await refreshContainers();
    if (!self) {
        co_return;
    }
    setIsRunningContainer(false);
}

QCoro::Task<> RuntimeViewModel::refreshContainers() {
    QPointer<RuntimeViewModel> self(this);
    // Ordered on the pool thread: the work grows with the list.
    auto list = [](const DockerAPIClient& client) {
        std::vector<DockerContainerSummary> listed = client.listContainers(true);
        orderNewestFirst(listed);
        return listed;
    };
    std::vector<DockerContainerSummary> containers;
    std::optional<std::string> failure;
    try {
        containers = co_await onSockets(list);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // The previous list, projects and selection stay behind the error.
        setContainersErrorMessage("Containers could not be listed: " + *failure);
        co_return;
    }
    setContainers(std::move(containers));
    setDiscoveredProjects(ComposeProjectDiscovery::discover(containers_));
    setContainersErrorMessage(std::nullopt);
    if (selectedContainerID_) {
        const bool present =
            std::any_of(containers_.begin(), containers_.end(), [this](const auto& container) {
                return container.id == *selectedContainerID_;
            });
        if (!present) {
            setSelectedContainerID(std::nullopt);
        }
    }
}

QCoro::Task<> RuntimeViewModel::refreshImages() {
    auto list = [](const DockerAPIClient& client) { return client.listImages(); };
    return refreshList(list, &RuntimeViewModel::setImages, &RuntimeViewModel::setImagesErrorMessage,
                       "Images could not be listed: ");
}

QCoro::Task<std::vector<DockerPort>>
RuntimeViewModel::containerPorts(DockerContainerSummary container) {
    // A published range may hold thousands of ports: they are put together off the main thread.
    auto inspect = [container](const DockerAPIClient& client) {
        return allPorts(client.inspectContainer(container.id).ports, container.ports);
    };
    try {
        co_return co_await onSockets(inspect);
    } catch (const std::exception&) {
        // The listed record's ports still stand.
    }
    co_return container.ports.value_or(std::vector<DockerPort>{});
}

} // namespace tidewell
