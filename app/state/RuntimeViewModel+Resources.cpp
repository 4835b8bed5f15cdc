#include "app/state/ActionFailure.h"
#include "app/state/Ellipsis.h"
#include "app/state/OffThread.h"
#include "app/state/RuntimeViewModel.h"
#include "core/api/ByteSize.h"
#include "core/api/DockerAPIError.h"
#include "core/api/ImageInUseError.h"
#include "core/api/ImageUsage.h"
#include "core/api/UnixSocketError.h"
#include "core/runtime/NetworkRemovalWedged.h"
#include "core/support/Text.h"

#include <algorithm>
#include <exception>

namespace tidewell {

namespace {

const std::string noLogOutput = "No log output.";

std::string trimmed(const std::string& text) {
    return text::trimWhitespaceAndNewlines(text);
}

bool isHTTPStatus(const std::exception& error, std::int64_t status) {
    const auto* api = dynamic_cast<const DockerAPIError*>(&error);
    return api != nullptr && api->kind() == DockerAPIError::Kind::httpStatus &&
           api->statusCode() == status;
}

// Whether the listing still holds what a removal took away: the tag it named, or for an
// untagged image its id.
bool stillListed(const std::vector<DockerImageSummary>& images, const DockerImageSummary& image,
                 const std::string& reference) {
    const bool byTag = image.repositoryTags && !image.repositoryTags->empty();
    return std::any_of(images.begin(), images.end(), [&](const DockerImageSummary& listed) {
        if (!byTag) {
            return listed.id == reference;
        }
        return listed.repositoryTags &&
               std::find(listed.repositoryTags->begin(), listed.repositoryTags->end(), reference) !=
                   listed.repositoryTags->end();
    });
}

// Removes an image without force; true when the engine found it already gone. A failed answer
// is not taken at its word: a removal that outlasts its time-out goes on in the engine, so a
// fresh listing decides whether it failed. When the engine refuses because containers use the
// image, the refusal names them all (the engine's own reason names one at most, by id).
bool removeImageUnforced(const DockerAPIClient& client, const DockerImageSummary& image,
                         const std::string& reference) {
    try {
        // Never forced: podman then removes every container of the image, running ones too.
        client.removeImage(reference, false);
        return false;
    } catch (const std::exception& error) {
        const std::exception_ptr original = std::current_exception();
        std::vector<DockerImageSummary> images;
        try {
            images = client.listImages();
        } catch (const std::exception&) {
            std::rethrow_exception(original);
        }
        if (!stillListed(images, image, reference)) {
            return isHTTPStatus(error, 404);
        }
        if (isHTTPStatus(error, 409)) {
            std::vector<DockerContainerSummary> containers;
            try {
                containers = client.listContainers(true);
            } catch (const std::exception&) {
                std::rethrow_exception(original);
            }
            std::vector<std::string> names;
            for (const auto& user : ImageUsage::containersUsing(image, containers)) {
                names.push_back(user.name());
            }
            if (!names.empty()) {
                throw ImageInUseError(errorText(error), std::move(names));
            }
        }
        throw;
    }
}

} // namespace

QCoro::Task<> RuntimeViewModel::withResource(std::string key, std::string message,
                                             ActionBody body) {
    // Gate, busy check and taking the slot happen with no wait in between: of two requests made
    // at once only the first passes.
    if (!runtimeState_.allowsMutations() || busyResource_) {
        co_return;
    }
    setBusyResource(key);
    setResourceMessage(message);

    QPointer<RuntimeViewModel> self(this);
    // The body writes its own result and runs its own re-lists, holding the slot meanwhile.
    const std::optional<std::string> failure = co_await failureOf(std::move(body));
    if (!self) {
        co_return;
    }
    if (failure) {
        setResourceMessage("Action failed: " + *failure);
    }
    setBusyResource(std::nullopt);
}

// ---- Container operations ----

QCoro::Task<> RuntimeViewModel::restart(DockerContainerSummary container) {
    const std::string id = container.id;
    std::function<void(const DockerAPIClient&)> call = [id](const DockerAPIClient& client) {
        client.restartContainer(id);
    };
    ActionBody body = [this, call] { return engineCall(call); };
    const std::string completion = container.name() + " is ready.";
    co_await withContainer(container, "Restarting", completion, true, true, body);
}

QCoro::Task<> RuntimeViewModel::showLogsBody(DockerContainerSummary container) {
    QPointer<RuntimeViewModel> self(this);
    const std::string id = container.id;
    auto read = [id](const DockerAPIClient& client) {
        return client.containerLogs(id, RuntimeViewModel::logTail);
    };
    std::string text = co_await onSockets(read);
    if (!self) {
        co_return;
    }
    // The name first: setting the text is what opens the logs sheet.
    setLogsContainerName(container.name());
    setLogs(text.empty() ? noLogOutput : text);
}

QCoro::Task<> RuntimeViewModel::showLogs(DockerContainerSummary container) {
    ActionBody body = [this, container] { return showLogsBody(container); };
    co_await withContainer(container, "Reading logs from", std::nullopt, false, false, body);
}

QCoro::Task<std::string> RuntimeViewModel::inlineLogs(DockerContainerSummary container) {
    const std::string id = container.id;
    auto read = [id](const DockerAPIClient& client) {
        return client.containerLogs(id, RuntimeViewModel::logTail);
    };
    std::string text;
    try {
        text = co_await onSockets(read);
    } catch (const std::exception& error) {
        co_return "Logs could not be read: " + errorText(error);
    }
    co_return text.empty() ? noLogOutput : text;
}

// ---- Container groups ----

QCoro::Task<> RuntimeViewModel::groupBody(std::vector<DockerContainerSummary> containers,
                                          bool start, std::string label) {
    QPointer<RuntimeViewModel> self(this);
    for (const auto& container : containers) {
        if (container.isRunning() == start) {
            continue;
        }
        const std::string id = container.id;
        std::function<void(const DockerAPIClient&)> call = [id,
                                                            start](const DockerAPIClient& client) {
            if (start) {
                client.startContainer(id);
            } else {
                client.stopContainer(id);
            }
        };
        // The first failure ends the loop and reaches the frame.
        co_await engineCall(call);
        if (!self) {
            co_return;
        }
    }
    setResourceMessage((start ? "Started " : "Stopped ") + label + ".");
    co_await refreshContainers();
}

QCoro::Task<> RuntimeViewModel::start(ContainerGroup group) {
    const std::string label = group.title();
    const std::vector<DockerContainerSummary> containers = group.containers;
    ActionBody body = [this, containers, label] { return groupBody(containers, true, label); };
    co_await withResource(group.id(), "Starting " + label + ellipsis, body);
}

QCoro::Task<> RuntimeViewModel::stop(ContainerGroup group) {
    const std::string label = group.title();
    const std::vector<DockerContainerSummary> containers = group.containers;
    ActionBody body = [this, containers, label] { return groupBody(containers, false, label); };
    co_await withResource(group.id(), "Stopping " + label + ellipsis, body);
}

// ---- Prunes ----

QCoro::Task<> RuntimeViewModel::refreshDiskUsage() {
    QPointer<RuntimeViewModel> self(this);
    auto read = [](const DockerAPIClient& client) { return client.diskUsage(); };
    std::optional<DockerDiskUsage> usage;
    try {
        usage = co_await onSockets(read);
    } catch (const std::exception&) {
        // The previous value is dropped without a message.
    }
    if (!self) {
        co_return;
    }
    setDiskUsage(std::move(usage));
}

QCoro::Task<> RuntimeViewModel::pruneSystemBody() {
    QPointer<RuntimeViewModel> self(this);
    auto prune = [](const DockerAPIClient& client) {
        auto containers = client.pruneContainers();
        auto images = client.pruneImages();
        return std::make_pair(std::move(containers), std::move(images));
    };
    auto [containers, images] = co_await onSockets(prune);
    if (!self) {
        co_return;
    }
    setResourceMessage(
        "Removed " + std::to_string(containers.deleted.size()) + " stopped containers, reclaimed " +
        ByteSize::formatted(containers.spaceReclaimed + images.spaceReclaimed) + ".");
    co_await refreshContainers();
    if (!self) {
        co_return;
    }
    co_await refreshImages();
    if (!self) {
        co_return;
    }
    co_await refreshDiskUsage();
}

QCoro::Task<> RuntimeViewModel::pruneSystem() {
    ActionBody body = [this] { return pruneSystemBody(); };
    co_await withResource("system", "Reclaiming space" + ellipsis, body);
}

QCoro::Task<> RuntimeViewModel::pruneVolumesBody() {
    QPointer<RuntimeViewModel> self(this);
    auto prune = [](const DockerAPIClient& client) { return client.pruneVolumes(); };
    DockerPruneResult result = co_await onSockets(prune);
    if (!self) {
        co_return;
    }
    if (result.deleted.empty()) {
        setResourceMessage("No unused volumes to remove.");
    } else {
        std::string names;
        for (const auto& name : result.deleted) {
            names += (names.empty() ? "" : ", ") + name;
        }
        setResourceMessage("Removed " + names + ".");
    }
    co_await refreshVolumes();
    if (!self) {
        co_return;
    }
    co_await refreshDiskUsage();
}

QCoro::Task<> RuntimeViewModel::pruneUnusedVolumes() {
    ActionBody body = [this] { return pruneVolumesBody(); };
    co_await withResource("volumes", "Removing unused volumes" + ellipsis, body);
}

// ---- Images ----

QCoro::Task<> RuntimeViewModel::pullBody(std::string reference) {
    QPointer<RuntimeViewModel> self(this);
    auto pullImage = [reference](const DockerAPIClient& client) {
        return client.pullImage(reference);
    };
    std::vector<DockerPullEvent> events = co_await onSockets(pullImage);
    if (!self) {
        co_return;
    }
    std::optional<std::string> status;
    for (const auto& event : events) {
        if (event.status) {
            status = event.status;
        }
    }
    setResourceMessage(reference + ": " + status.value_or("Pull complete"));
    co_await refreshImages();
    if (!self) {
        co_return;
    }
    co_await refreshDiskUsage();
}

QCoro::Task<> RuntimeViewModel::pull(std::string reference) {
    const std::string wanted = trimmed(reference);
    if (wanted.empty()) {
        co_return;
    }
    ActionBody body = [this, wanted] { return pullBody(wanted); };
    co_await withResource(wanted, "Pulling " + wanted + ellipsis, body);
}

QCoro::Task<> RuntimeViewModel::loadImageDetail(DockerImageSummary image) {
    if (imageDetails_.contains(image.id)) {
        co_return;
    }
    const bool tagged = image.repositoryTags && !image.repositoryTags->empty() &&
                        !image.repositoryTags->front().empty();
    if (!tagged) {
        // Nothing to inspect by: recorded as loaded, never asked for again.
        auto details = imageDetails_;
        details.emplace(image.id, std::nullopt);
        setImageDetails(std::move(details));
        co_return;
    }
    QPointer<RuntimeViewModel> self(this);
    const std::string tag = image.repositoryTags->front();
    auto inspect = [tag](const DockerAPIClient& client) { return client.inspectImage(tag); };
    std::optional<DockerImageDetail> detail;
    try {
        detail = co_await onSockets(inspect);
    } catch (const std::exception&) {
        // Nothing is stored, so a later call asks again.
    }
    if (!self || !detail) {
        co_return;
    }
    auto details = imageDetails_;
    details.insert_or_assign(image.id, std::move(detail));
    setImageDetails(std::move(details));
}

QCoro::Task<> RuntimeViewModel::removeImageBody(DockerImageSummary image, std::string reference) {
    QPointer<RuntimeViewModel> self(this);
    auto remove = [image, reference](const DockerAPIClient& client) {
        return removeImageUnforced(client, image, reference);
    };
    bool alreadyGone = false;
    std::exception_ptr failure;
    try {
        alreadyGone = co_await onSockets(remove);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // Read again, so that the list shows what the engine holds next to the failure.
        co_await refreshImages();
        if (!self) {
            co_return;
        }
        std::rethrow_exception(failure);
    }
    setResourceMessage(alreadyGone ? reference + " was already removed."
                                   : "Removed " + reference + ".");
    co_await refreshImages();
    if (!self) {
        co_return;
    }
    co_await refreshDiskUsage();
}

QCoro::Task<> RuntimeViewModel::remove(DockerImageSummary image) {
    const bool tagged = image.repositoryTags && !image.repositoryTags->empty();
    const std::string reference = tagged ? image.repositoryTags->front() : image.id;
    ActionBody body = [this, image, reference] { return removeImageBody(image, reference); };
    co_await withResource(image.id, "Removing " + reference + ellipsis, body);
}

// ---- Volumes ----

QCoro::Task<> RuntimeViewModel::createVolumeBody(std::string name) {
    QPointer<RuntimeViewModel> self(this);
    std::function<void(const DockerAPIClient&)> call = [name](const DockerAPIClient& client) {
        client.createVolume(name);
    };
    co_await engineCall(call);
    if (!self) {
        co_return;
    }
    setResourceMessage("Created volume " + name + ".");
    co_await refreshVolumes();
}

QCoro::Task<> RuntimeViewModel::createVolume(std::string name) {
    const std::string wanted = trimmed(name);
    if (wanted.empty()) {
        co_return;
    }
    ActionBody body = [this, wanted] { return createVolumeBody(wanted); };
    co_await withResource(wanted, "Creating volume " + wanted + ellipsis, body);
}

QCoro::Task<> RuntimeViewModel::removeVolumeBody(std::string name) {
    QPointer<RuntimeViewModel> self(this);
    std::function<void(const DockerAPIClient&)> call = [name](const DockerAPIClient& client) {
        client.removeVolume(name, false);
    };
    co_await engineCall(call);
    if (!self) {
        co_return;
    }
    setResourceMessage("Removed volume " + name + ".");
    co_await refreshVolumes();
}

QCoro::Task<> RuntimeViewModel::remove(DockerVolumeSummary volume) {
    const std::string name = volume.name;
    ActionBody body = [this, name] { return removeVolumeBody(name); };
    co_await withResource(name, "Removing volume " + name + ellipsis, body);
}

QCoro::Task<> RuntimeViewModel::refreshVolumes() {
    auto list = [](const DockerAPIClient& client) { return client.listVolumes(); };
    return refreshList(list, &RuntimeViewModel::setVolumes,
                       &RuntimeViewModel::setVolumesErrorMessage, "Volumes could not be listed: ");
}

// ---- Networks ----

QCoro::Task<> RuntimeViewModel::createNetworkBody(std::string name) {
    QPointer<RuntimeViewModel> self(this);
    std::function<void(const DockerAPIClient&)> call = [name](const DockerAPIClient& client) {
        client.createNetwork(name);
    };
    co_await engineCall(call);
    if (!self) {
        co_return;
    }
    setResourceMessage("Created network " + name + ".");
    co_await refreshNetworks();
}

QCoro::Task<> RuntimeViewModel::createNetwork(std::string name) {
    const std::string wanted = trimmed(name);
    if (wanted.empty()) {
        co_return;
    }
    ActionBody body = [this, wanted] { return createNetworkBody(wanted); };
    co_await withResource(wanted, "Creating network " + wanted + ellipsis, body);
}

QCoro::Task<> RuntimeViewModel::removeNetworkBody(std::string id, std::string name) {
    QPointer<RuntimeViewModel> self(this);
    // A removal that hangs until the time-out means the network's helper died and took the
    // runtime's answers with it: say so by name instead of reporting a bare time-out.
    std::function<void(const DockerAPIClient&)> call = [id, name](const DockerAPIClient& client) {
        try {
            client.removeNetwork(id);
        } catch (const UnixSocketError& error) {
            if (error.kind() == UnixSocketError::Kind::timedOut) {
                throw NetworkRemovalWedged(name);
            }
            throw;
        }
    };
    co_await engineCall(call);
    if (!self) {
        co_return;
    }
    setResourceMessage("Removed network " + name + ".");
    co_await refreshNetworks();
}

QCoro::Task<> RuntimeViewModel::remove(DockerNetworkSummary network) {
    const std::string id = network.id;
    const std::string name = network.name;
    ActionBody body = [this, id, name] { return removeNetworkBody(id, name); };
    co_await withResource(id, "Removing network " + name + ellipsis, body);
}

QCoro::Task<> RuntimeViewModel::refreshNetworks() {
    auto list = [](const DockerAPIClient& client) { return client.listNetworks(); };
    return refreshList(list, &RuntimeViewModel::setNetworks,
                       &RuntimeViewModel::setNetworksErrorMessage,
                       "Networks could not be listed: ");
}

} // namespace tidewell
