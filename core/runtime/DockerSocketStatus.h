#pragma once

#include <string>

namespace tidewell {

// Where a Docker socket path leads and whether anything answers there.
struct DockerSocketStatus {
    // The link's destination (resolved against the link's folder when relative), or the path
    // itself when it is not a link.
    std::string target;
    // Whether a Unix-socket connection to `target` succeeded within 100 milliseconds.
    bool isReachable = false;

    bool operator==(const DockerSocketStatus&) const = default;
};

} // namespace tidewell
