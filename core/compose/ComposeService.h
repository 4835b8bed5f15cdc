#pragma once

#include "core/compose/ComposePortMapping.h"
#include "core/compose/ComposeVolumeMount.h"

#include <optional>
#include <string>
#include <vector>

namespace tidewell {

// One service of a stack's resolved configuration.
struct ComposeService {
    std::string name;
    std::optional<std::string> image;
    std::optional<std::string> restart;
    std::vector<ComposePortMapping> ports;
    std::vector<ComposeVolumeMount> volumes;

    const std::string& id() const { return name; }
    bool operator==(const ComposeService&) const = default;
};

} // namespace tidewell
