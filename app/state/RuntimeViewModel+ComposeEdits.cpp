#include "app/state/OffThread.h"
#include "app/state/RuntimeViewModel.h"
#include "core/compose/ComposeFileEditor.h"
#include "core/support/AtomicFile.h"
#include "core/support/Text.h"

#include <algorithm>

namespace tidewell {

namespace {

// The compose file holds bytes that are not UTF-8 text.
class NotUtf8Error : public Error {
public:
    explicit NotUtf8Error(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> description() const override {
        return "The file " + path_ + " is not UTF-8 text.";
    }
    std::string rendering() const override { return "notUTF8(" + path_ + ")"; }

private:
    std::string path_;
};

} // namespace

QCoro::Task<> RuntimeViewModel::applyEdit(ComposeStack stack, std::string success,
                                          ComposeTransform transform) {
    const std::string fileName = stack.fileURL.filename().string();
    std::string original;
    try {
        // Read fresh each time, so changes made outside the application are kept and edited.
        original = readFile(stack.fileURL);
        if (!text::isValidUtf8(original)) {
            throw NotUtf8Error(stack.fileURL.string());
        }
    } catch (const std::exception& error) {
        setStackMessage("Could not read " + fileName + ": " + errorText(error));
        co_return;
    }
    std::string edited;
    try {
        edited = transform(original);
    } catch (const std::exception& error) {
        setStackMessage("Compose rejected the edit: " + errorText(error));
        co_return;
    }

    QPointer<RuntimeViewModel> self(this);
    auto runner = composeRunner();
    auto save = [runner, edited = std::move(edited), stack] {
        runner->saveValidated(edited, stack);
    };
    std::optional<std::string> failure;
    try {
        co_await offThread(pools_->compose(), std::move(save));
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        setStackMessage("Compose rejected the edit: " + *failure);
        co_return;
    }
    // The statuses are the last ones read; a running service needs the stack brought up again
    // before it sees the change.
    const auto statuses = stackStatuses_.find(stack.id);
    const bool running = statuses != stackStatuses_.end() &&
                         std::any_of(statuses->second.begin(), statuses->second.end(),
                                     [](const ComposeServiceStatus& s) { return s.isRunning; });
    setStackMessage(running ? success + " Press Up to apply it to the running stack." : success);
    co_await refreshStackConfig(std::move(stack));
}

QCoro::Task<> RuntimeViewModel::addPort(ComposePortMapping port, std::string service,
                                        ComposeStack stack) {
    std::string success = "Added " + port.raw + " to " + service + ".";
    ComposeTransform transform = [port, service](const std::string& text) {
        return ComposeFileEditor::addPort(port, service, text);
    };
    co_await applyEdit(std::move(stack), std::move(success), std::move(transform));
}

QCoro::Task<> RuntimeViewModel::removePort(ComposePortMapping port, std::string service,
                                           ComposeStack stack) {
    std::string success = "Removed " + port.raw + " from " + service + ".";
    ComposeTransform transform = [port, service](const std::string& text) {
        return ComposeFileEditor::removePort(port, service, text);
    };
    co_await applyEdit(std::move(stack), std::move(success), std::move(transform));
}

QCoro::Task<> RuntimeViewModel::addVolume(ComposeVolumeMount volume, std::string service,
                                          ComposeStack stack) {
    std::string success = "Added " + volume.raw + " to " + service + ".";
    ComposeTransform transform = [volume, service](const std::string& text) {
        return ComposeFileEditor::addVolume(volume, service, text);
    };
    co_await applyEdit(std::move(stack), std::move(success), std::move(transform));
}

QCoro::Task<> RuntimeViewModel::removeVolume(ComposeVolumeMount volume, std::string service,
                                             ComposeStack stack) {
    std::string success = "Removed " + volume.raw + " from " + service + ".";
    ComposeTransform transform = [volume, service](const std::string& text) {
        return ComposeFileEditor::removeVolume(volume, service, text);
    };
    co_await applyEdit(std::move(stack), std::move(success), std::move(transform));
}

} // namespace tidewell
