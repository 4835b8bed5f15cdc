#pragma once

#include "core/support/Error.h"

#include <string>

namespace tidewell {

// Removing a network made the runtime stop answering: the network's helper process died and
// only a runtime restart clears it.
class NetworkRemovalWedged : public Error {
public:
    explicit NetworkRemovalWedged(std::string network) : network_(std::move(network)) {}

    std::optional<std::string> description() const override {
        return "cannot remove network " + network_ +
               ": the runtime stopped answering. This follows the death of the network's helper "
               "process and does not clear on its own \u2014 restart the runtime, then remove the "
               "network again.";
    }
    std::string rendering() const override { return "networkRemovalWedged(" + network_ + ")"; }

    const std::string& network() const { return network_; }
    bool operator==(const NetworkRemovalWedged& other) const { return network_ == other.network_; }

private:
    std::string network_;
};

} // namespace tidewell
