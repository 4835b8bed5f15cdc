#pragma once

#include <optional>

namespace tidewell {

// Orders the installs and removals of the Docker context: the last request wins and one apply
// runs at a time. Requests that arrive during an apply collapse into the newest one.
struct DockerContextPreferenceSequencer {
    // The last requested state (true = taken over); absent until the first request.
    std::optional<bool> desiredState;
    bool isApplying = false;

    // Records a request. True when the caller must now run the apply loop starting with
    // `state`; false when a loop is already running and will pick the request up.
    bool request(bool state) {
        desiredState = state;
        if (isApplying) {
            return false;
        }
        isApplying = true;
        return true;
    }

    // Called by the loop after it applied `applied`: the state to apply next, or nothing when
    // the newest request is the one just applied (the loop then ends and is no longer running).
    std::optional<bool> next(bool applied) {
        if (desiredState == applied) {
            isApplying = false;
            return std::nullopt;
        }
        return desiredState;
    }

    bool operator==(const DockerContextPreferenceSequencer&) const = default;
};

} // namespace tidewell
