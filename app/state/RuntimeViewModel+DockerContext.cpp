// The Docker context takeover: reading the context state, the preference and its apply loop.
#include "app/state/RuntimeViewModel.h"
#include "core/runtime/DockerCLI.h"
#include "core/runtime/DockerContext.h"

#include <QPointer>
#include <QTimer>

namespace tidewell {

namespace {

// What one read of the context state found; it travels back to the main thread whole.
struct ContextReading {
    std::optional<std::string> activeContext;
    std::optional<bool> installed;
    std::optional<DockerSocketStatus> defaultSocket;
};

} // namespace

bool RuntimeViewModel::takesOverDockerContext() const {
    return dockerContextTakeoverPreference_->isEnabled();
}

void RuntimeViewModel::setTakesOverDockerContext(bool value) {
    try {
        dockerContextTakeoverPreference_->setEnabled(value);
    } catch (const std::exception& error) {
        // Nothing is applied that could not be remembered.
        setServiceMessage("Docker context not updated: " + errorText(error));
        return;
    }
    auto sequencer = dockerContextPreferenceSequencer_;
    const bool mustRun = sequencer.request(value);
    setDockerContextPreferenceSequencer(sequencer);
    if (mustRun) {
        QTimer::singleShot(0, this, [this, value] { applyDockerContext(value); });
    }
}

QCoro::Task<> RuntimeViewModel::useDockerContext() {
    try {
        dockerContextTakeoverPreference_->setEnabled(true);
    } catch (const std::exception& error) {
        setServiceMessage("Docker context not updated: " + errorText(error));
        co_return;
    }
    co_await requestDockerContext(true);
}

QCoro::Task<> RuntimeViewModel::adoptDockerContextIfEnabled() {
    QPointer<RuntimeViewModel> self(this);
    co_await refreshDockerContext(true);
    if (!self) {
        co_return;
    }
    if (dockerContextTakeoverPreference_->isEnabled() && isDockerContextInstalled_ == false) {
        co_await requestDockerContext(true);
    }
}

QCoro::Task<> RuntimeViewModel::refreshDockerContext(bool includeInstalledContext) {
    QPointer<RuntimeViewModel> self(this);
    auto sequencer = dockerContextRefreshSequencer_;
    const auto generation = sequencer.begin();
    setDockerContextRefreshSequencer(sequencer);

    auto tool = dockerContext_;
    auto read = [tool, includeInstalledContext] {
        ContextReading reading;
        try {
            reading.activeContext = tool->activeContext();
        } catch (const std::exception&) {
        }
        if (includeInstalledContext) {
            try {
                reading.installed = tool->installedContexts().count(DockerContext::name) > 0;
            } catch (const std::exception&) {
            }
        }
        try {
            reading.defaultSocket = tool->defaultSocketStatus();
        } catch (const std::exception&) {
        }
        return reading;
    };
    const auto reading = co_await offThread(pools_->processes(), std::move(read));
    if (!self || !dockerContextRefreshSequencer_.isLatest(generation)) {
        co_return;
    }
    setActiveDockerContext(reading.activeContext);
    auto& preference = *dockerContextTakeoverPreference_;
    if (!preference.isConfigured() && reading.activeContext == DockerContext::name) {
        try {
            preference.setEnabled(true);
        } catch (const std::exception&) {
            // Adopted for this run only; the next run looks again.
            preference.setIsEnabled(true);
        }
    }
    if (reading.installed) {
        setIsDockerContextInstalled(reading.installed);
    }
    if (reading.defaultSocket) {
        setDefaultDockerSocketStatus(reading.defaultSocket);
    }
}

std::optional<std::string> RuntimeViewModel::dockerContextEnvironmentConflict() const {
    return DockerCLI::contextEnvironmentConflict(activeDockerContext_, isDockerContextInstalled_,
                                                 currentEnvironment());
}

DockerContextOwnershipStore RuntimeViewModel::ownershipStore() const {
    return DockerContextOwnershipStore{
        DockerContextOwnershipStore::defaultURL(currentEnvironment(), home())};
}

QCoro::Task<> RuntimeViewModel::requestDockerContext(bool state) {
    auto sequencer = dockerContextPreferenceSequencer_;
    const bool mustRun = sequencer.request(state);
    setDockerContextPreferenceSequencer(sequencer);
    if (mustRun) {
        co_await applyDockerContext(state);
    }
}

QCoro::Task<> RuntimeViewModel::applyDockerContext(bool state) {
    QPointer<RuntimeViewModel> self(this);
    std::optional<bool> next = state;
    while (next) {
        if (*next) {
            co_await installDockerContext();
        } else {
            co_await uninstallDockerContext();
        }
        if (!self) {
            co_return;
        }
        auto sequencer = dockerContextPreferenceSequencer_;
        next = sequencer.next(*next);
        setDockerContextPreferenceSequencer(sequencer);
    }
}

QCoro::Task<> RuntimeViewModel::installDockerContext() {
    QPointer<RuntimeViewModel> self(this);
    auto tool = dockerContext_;
    auto install = [tool, socket = socketPath_, store = ownershipStore()] {
        tool->installContext(socket, store);
    };
    std::optional<std::string> failure;
    try {
        co_await offThread(pools_->processes(), std::move(install));
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        setServiceMessage("Docker context not updated: " + *failure);
        co_await refreshDockerContext(true);
        co_return;
    }
    co_await refreshDockerContext(true);
    if (!self) {
        co_return;
    }
    if (activeDockerContext_ == DockerContext::name) {
        setServiceMessage("Docker context '" + DockerContext::name + "' is active.");
    } else if (const auto variable = dockerContextEnvironmentConflict()) {
        setServiceMessage("Docker context configured. Unset " + *variable + " to make it active.");
    } else {
        setServiceMessage("Docker context configured, but it is not active.");
    }
}

QCoro::Task<> RuntimeViewModel::uninstallDockerContext() {
    QPointer<RuntimeViewModel> self(this);
    auto tool = dockerContext_;
    auto uninstall = [tool, store = ownershipStore()] { return tool->uninstallContext(store); };
    std::optional<bool> removed;
    std::optional<std::string> failure;
    try {
        removed = co_await offThread(pools_->processes(), std::move(uninstall));
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        setServiceMessage("Docker context not removed: " + *failure);
    } else if (*removed) {
        setServiceMessage("Docker context '" + DockerContext::name + "' removed.");
    } else {
        setServiceMessage("Docker context takeover disabled.");
    }
    co_await refreshDockerContext(true);
}

} // namespace tidewell
