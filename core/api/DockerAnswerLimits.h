#pragma once

#include <cstddef>

namespace tidewell {

// What a request asks the engine for, which decides how large its answer may grow.
enum class DockerAnswerKind {
    listing, // lists and inspections: every record of a kind, or one record in full
    logs,    // a container's log
    other,   // life-cycle calls, creations, prunes, pulls, waits
};

// The most bytes one answer of each kind may hold. An answer past its limit ends the call with
// DockerAnswerTooLargeError and nothing of it is kept, so an engine (or whatever holds the
// socket) that answers without end can't take the program's memory with it. The limits are far
// above what a real engine sends: a listing of 10,000 containers is some 20 MB.
struct DockerAnswerLimits {
    static constexpr std::size_t mebibyte = std::size_t{1} << 20;

    std::size_t listing = 256 * mebibyte;
    std::size_t logs = 256 * mebibyte;
    std::size_t other = 64 * mebibyte;

    std::size_t of(DockerAnswerKind kind) const {
        switch (kind) {
        case DockerAnswerKind::listing:
            return listing;
        case DockerAnswerKind::logs:
            return logs;
        case DockerAnswerKind::other:
            return other;
        }
        return other;
    }

    bool operator==(const DockerAnswerLimits&) const = default;
};

} // namespace tidewell
