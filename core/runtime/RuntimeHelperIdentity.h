#pragma once

#include <optional>
#include <string>

namespace tidewell {

// Which build of the bridge was last started: the bundle's version and the first 16 hex digits
// of the SHA-256 digest of the bridge program.
struct RuntimeHelperIdentity {
    std::string bundleVersion;
    std::string digest;

    bool operator==(const RuntimeHelperIdentity&) const = default;

    // The identity of the program file at `helperPath`. Nothing when the file cannot be opened,
    // and nothing when it cannot be read to its end: a digest of part of the file would name a
    // build that does not exist.
    static std::optional<RuntimeHelperIdentity> read(const std::string& helperPath,
                                                     const std::string& bundleVersion);
};

// Keeps the identity in runtime-helper.json.
struct RuntimeHelperIdentityStore {
    std::string path;

    // ~/Library/Application Support/Tidewell/runtime-helper.json
    static std::string defaultPath();

    // Nothing on any failure (no file, unreadable, not JSON, a member missing or not a text).
    std::optional<RuntimeHelperIdentity> load() const;
    // Creates the folder and replaces the file atomically; throws FileError. On failure the
    // file keeps its previous content.
    void save(const RuntimeHelperIdentity& identity) const;
};

struct RuntimeStaleness {
    // True when our bridge serves the socket and the recorded identity is missing or differs
    // from the current one; an unknown current identity never asks for a restart.
    static bool needsRestart(bool isServing, const std::optional<RuntimeHelperIdentity>& recorded,
                             const std::optional<RuntimeHelperIdentity>& current);
};

} // namespace tidewell
