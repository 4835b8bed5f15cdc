#include "core/runtime/BridgeOwnerProbe.h"

#include "core/runtime/BridgeOwnership.h"
#include "core/runtime/ProcessRunner.h"
#include "core/runtime/ProcessTable.h"
#include "core/runtime/RuntimeTools.h"

namespace tidewell {

namespace {

std::string outputOrEmpty(const ProcessRunner::Function& run, std::string_view tool,
                          const std::vector<std::string>& arguments) {
    try {
        return run(std::string(tool), arguments, ProcessRunner::OutputMode::capture(false),
                   std::nullopt, ProcessRunner::diagnosticTimeout,
                   ProcessRunner::standardGracePeriod)
            .output;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

bool ourBridgeHoldsSocket(const std::string& bridgePath, const std::string& socketPath) {
    return ourBridgeHoldsSocket(bridgePath, socketPath, ProcessRunner::run);
}

bool ourBridgeHoldsSocket(const std::string& bridgePath, const std::string& socketPath,
                          const ProcessRunner::Function& run) {
    const auto holder = BridgeOwnership::holder(BridgeOwnership::entriesNaming(
        outputOrEmpty(run, RuntimeTools::lsofPath, RuntimeTools::lsofArguments(socketPath)),
        socketPath));
    const auto ours = ProcessTable::pids(
        bridgePath, outputOrEmpty(run, RuntimeTools::psPath, RuntimeTools::psArguments()));
    return BridgeOwnership::isOurs(holder, ours);
}

} // namespace tidewell
