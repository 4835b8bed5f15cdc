#pragma once

#include "core/runtime/DockerContextOwnership.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tidewell {

// The file that keeps the Docker context takeover's record, one per Docker configuration folder
// (each has its own contexts). Built afresh for each operation from `defaultURL()`.
struct DockerContextOwnershipStore {
    std::filesystem::path fileURL;

    // The record, or nothing when there is no file or it cannot be decoded. Throws FileError when
    // the file exists but cannot be read (a folder in its place, no permission).
    std::optional<DockerContextOwnership> ownership() const;
    // Creates the missing folders and replaces the file atomically. Throws FileError.
    void remember(const DockerContextOwnership& record) const;
    // Deletes the file when there is one. Throws FileError.
    void clear() const;

    // `defaultURL(environment, home)` with this process's environment and the user's home folder,
    // computed at each call.
    static std::filesystem::path defaultURL();
    static std::filesystem::path defaultURL(const std::map<std::string, std::string>& environment);
    // "Library/Application Support/Tidewell/docker-context-ownership.json" under `home`, unless
    // DOCKER_CONFIG names another folder than `home`/.docker: then
    // "docker-context-ownership/<that folder's components>/ownership.json" in the same data
    // folder. DOCKER_CONFIG is made absolute (from the working folder) and standardised first,
    // and only plain components are used, so nothing in it can lead outside the data folder.
    static std::filesystem::path defaultURL(const std::map<std::string, std::string>& environment,
                                            const std::filesystem::path& home);

    bool operator==(const DockerContextOwnershipStore&) const = default;
};

} // namespace tidewell
