#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// Who holds the Docker socket, from lsof's field output about it (RuntimeTools::lsofArguments),
// and whether it is our bridge.
struct BridgeOwnership {
    // The first "p<pid>" line's id.
    static std::optional<std::int32_t> holder(std::string_view lsofOutput);
    // The process entries of the output (a "p" line and the lines up to the next one) that have
    // an "n" line naming `socketPath`. Linux's lsof, asked about a Unix socket's path, can also
    // list another process's socket that merely shares the file's inode number, and list it
    // first; the holder is read from what is left.
    static std::string entriesNaming(std::string_view lsofOutput, std::string_view socketPath);
    static bool isOurs(std::optional<std::int32_t> holder,
                       const std::vector<std::int32_t>& ourPIDs);
};

} // namespace tidewell
