#pragma once

#include <optional>
#include <string>

namespace tidewell {

// The folder that holds the Docker socket (~/.socktainer). Whoever may rename entries in it can
// move our socket aside and put a socket of their own under its name, and so hear every Docker
// client that uses it, registry logins included. The socket is therefore kept, trusted and
// removed only in a real folder that belongs to this user and that no one else may write. Used
// by the helper, the application and the bridge program itself, which is built from this file
// alone: the standard library only.
struct BridgeFolder {
    // Why no socket may be kept or trusted in `folder`, as a sentence without a closing full stop;
    // nothing when the folder belongs to this user, is not a symbolic link and neither its group
    // nor others may write it, or does not exist (the bridge makes it, private to this user).
    static std::optional<std::string> refusal(const std::string& folder);
};

} // namespace tidewell
