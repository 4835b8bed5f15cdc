#include "app/state/OffThread.h"
#include "app/state/RuntimeViewModel.h"
#include "core/compose/ComposeFileEditor.h"
#include "core/compose/ComposeRunner.h"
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

namespace {

// The file an edit changes: a link's target, so that edits through two names of one file are
// still one at a time.
std::filesystem::path editedFile(const ComposeStack& stack) {
    try {
        return std::filesystem::absolute(resolvedLinkTarget(stack.fileURL)).lexically_normal();
    } catch (const std::exception&) {
        return stack.fileURL;
    }
}

// Gives the file back when the edit ends, however it ends, unless the model went away first.
class EditInFlight {
public:
    EditInFlight(RuntimeViewModel* model, std::filesystem::path file,
                 void (RuntimeViewModel::*mark)(const std::filesystem::path&, bool))
        : model_(model), file_(std::move(file)), mark_(mark) {
        (model->*mark_)(file_, true);
    }
    ~EditInFlight() {
        if (model_) {
            (model_.data()->*mark_)(file_, false);
        }
    }
    EditInFlight(const EditInFlight&) = delete;
    EditInFlight& operator=(const EditInFlight&) = delete;

private:
    QPointer<RuntimeViewModel> model_;
    std::filesystem::path file_;
    void (RuntimeViewModel::*mark_)(const std::filesystem::path&, bool);
};

std::string portName(const ComposePortMapping& port) {
    std::string name = "container port " + std::to_string(port.containerPort);
    if (port.transport && *port.transport != "tcp") {
        name += "/" + *port.transport;
    }
    return name;
}

} // namespace

bool RuntimeViewModel::isEditingComposeFile(const ComposeStack& stack) const {
    return composeFilesBeingEdited_.contains(editedFile(stack));
}

void RuntimeViewModel::setComposeFileBeingEdited(const std::filesystem::path& file, bool editing) {
    if (editing ? composeFilesBeingEdited_.insert(file).second
                : composeFilesBeingEdited_.erase(file) > 0) {
        emit composeEditsChanged();
    }
}

QCoro::Task<> RuntimeViewModel::applyEdit(ComposeStack stack, std::string success,
                                          ComposeTransform transform) {
    const std::string fileName = stack.fileURL.filename().string();
    // One edit of a file at a time: a second one would start from the text the first is about
    // to replace, and saving it would drop the first one's change.
    const std::filesystem::path file = editedFile(stack);
    if (composeFilesBeingEdited_.contains(file)) {
        setStackMessage("Another edit of " + fileName +
                        " is still being saved. Make this one when it has finished.");
        co_return;
    }
    const EditInFlight inFlight(this, file, &RuntimeViewModel::setComposeFileBeingEdited);

    // Read fresh each time, so changes made outside the application are kept and edited. The
    // file is the user's and may be large: it is read and edited off the main thread.
    struct Prepared {
        std::string original;
        ComposeEditResult edit;
        std::optional<std::string> failure;
    };
    auto prepare = [file = stack.fileURL, fileName, transform = std::move(transform)] {
        Prepared prepared;
        try {
            prepared.original = readFile(file);
            if (!text::isValidUtf8(prepared.original)) {
                throw NotUtf8Error(file.string());
            }
        } catch (const std::exception& error) {
            prepared.failure = "Could not read " + fileName + ": " + errorText(error);
            return prepared;
        }
        try {
            prepared.edit = transform(prepared.original);
        } catch (const std::exception& error) {
            prepared.failure = "Compose rejected the edit: " + errorText(error);
        }
        return prepared;
    };
    QPointer<RuntimeViewModel> self(this);
    Prepared prepared = co_await offThread(pools_->compose(), std::move(prepare));
    if (!self) {
        co_return;
    }
    if (prepared.failure) {
        setStackMessage(std::move(*prepared.failure));
        co_return;
    }
    ComposeEditResult& edit = prepared.edit;
    const std::string& original = prepared.original;
    if (edit.nothingAdded) {
        setStackMessage(std::move(*edit.nothingAdded));
        co_return;
    }

    auto runner = composeRunner();
    auto save = [runner, edited = std::move(edit.text), stack, original] {
        runner->saveValidated(edited, stack, original);
    };
    std::optional<std::string> failure;
    bool changedMeanwhile = false;
    try {
        co_await offThread(pools_->compose(), std::move(save));
    } catch (const ComposeRunner::RunnerError& error) {
        failure = errorText(error);
        changedMeanwhile = error.kind() == ComposeRunner::RunnerError::Kind::fileChanged;
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    if (changedMeanwhile) {
        // The screen shows what the file holds now, so the edit can be made again on it.
        co_await refreshStackConfig(stack);
        if (self) {
            setStackMessage(*failure);
        }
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
        auto addition = ComposeFileEditor::addingPort(port, service, text);
        ComposeEditResult result{std::move(addition.text), std::nullopt};
        if (addition.coveredBy) {
            result.nothingAdded = "Nothing was added: " + service + " already has " +
                                  *addition.coveredBy + " for " + portName(port) + ".";
        }
        return result;
    };
    co_await applyEdit(std::move(stack), std::move(success), std::move(transform));
}

QCoro::Task<> RuntimeViewModel::removePort(ComposePortMapping port, std::string service,
                                           ComposeStack stack) {
    std::string success = "Removed " + port.raw + " from " + service + ".";
    ComposeTransform transform = [port, service](const std::string& text) {
        return ComposeEditResult{ComposeFileEditor::removePort(port, service, text), std::nullopt};
    };
    co_await applyEdit(std::move(stack), std::move(success), std::move(transform));
}

QCoro::Task<> RuntimeViewModel::addVolume(ComposeVolumeMount volume, std::string service,
                                          ComposeStack stack) {
    std::string success = "Added " + volume.raw + " to " + service + ".";
    ComposeTransform transform = [volume, service](const std::string& text) {
        auto addition = ComposeFileEditor::addingVolume(volume, service, text);
        ComposeEditResult result{std::move(addition.text), std::nullopt};
        if (addition.coveredBy) {
            result.nothingAdded = "Nothing was added: " + service + " already has " +
                                  *addition.coveredBy + " for " + volume.target + ".";
        }
        return result;
    };
    co_await applyEdit(std::move(stack), std::move(success), std::move(transform));
}

QCoro::Task<> RuntimeViewModel::removeVolume(ComposeVolumeMount volume, std::string service,
                                             ComposeStack stack) {
    std::string success = "Removed " + volume.raw + " from " + service + ".";
    ComposeTransform transform = [volume, service](const std::string& text) {
        return ComposeEditResult{ComposeFileEditor::removeVolume(volume, service, text),
                                 std::nullopt};
    };
    co_await applyEdit(std::move(stack), std::move(success), std::move(transform));
}

} // namespace tidewell
