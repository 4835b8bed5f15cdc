#pragma once

#include "core/api/DockerInfo.h"
#include "core/api/DockerVersion.h"

namespace tidewell {

// The outcome of a successful health check: the engine answered a ping, "/version" and "/info".
struct RuntimeHealthSnapshot {
    bool pingOK = false;
    DockerVersion version;
    DockerInfo info;

    bool operator==(const RuntimeHealthSnapshot&) const = default;
};

} // namespace tidewell
