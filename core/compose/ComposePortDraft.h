#pragma once

#include "core/compose/ComposePortMapping.h"

#include <optional>
#include <string>

namespace tidewell {

// What the user typed into the port form, exactly as typed.
struct ComposePortDraft {
    std::string host;        // host port; may be empty
    std::string container;   // container port; required
    std::string bindAddress; // host address; may be empty, needs a host port
    std::string transport;   // "udp" (any case) gives /udp; anything else the default, TCP

    // The entry the draft describes: ports must lie in 1...65535, and its text must read back as
    // the same entry (an IPv6 address may be typed with or without brackets); nothing otherwise.
    std::optional<ComposePortMapping> mapping() const;
    bool isValid() const { return mapping().has_value(); }

    bool operator==(const ComposePortDraft&) const = default;
};

} // namespace tidewell
