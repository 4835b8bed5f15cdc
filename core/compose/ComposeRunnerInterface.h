#pragma once

#include "core/compose/ComposeProjectModel.h"
#include "core/compose/ComposeServiceStatus.h"
#include "core/compose/ComposeStack.h"

#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// The Compose operations on one stack, so that the application can be tested with a fake.
// Every call blocks until its `docker compose` child has ended: the reads (config, status and the
// validation of a save) at most until their deadline, the actions for as long as they take. Run
// them off the main thread, on a pool apart from the socket exchanges.
class ComposeRunnerInterface {
public:
    virtual ~ComposeRunnerInterface() = default;

    // The resolved configuration ("config --format json").
    virtual ComposeProjectModel config(const ComposeStack& stack) const = 0;
    // The services with their state, in the tool's order ("ps --format json --all").
    virtual std::vector<ComposeServiceStatus> status(const ComposeStack& stack) const = 0;
    // The action's combined output.
    virtual std::string up(const ComposeStack& stack) const = 0;
    virtual std::string down(const ComposeStack& stack, bool removeVolumes) const = 0;
    virtual std::string restart(const ComposeStack& stack) const = 0;
    virtual std::string logs(const ComposeStack& stack, const std::optional<std::string>& service,
                             long long tail) const = 0;
    // Validates `text` as the stack's main compose file in a copy beside it and only then puts
    // it in place of that file, provided the file still holds `basis` (the text the edit was made
    // from; absent: no file) at that moment.
    virtual void saveValidated(const std::string& text, const ComposeStack& stack,
                               const std::optional<std::string>& basis) const = 0;
};

} // namespace tidewell
