#include "core/runtime/DockerContextOwnershipStore.h"

#include "core/runtime/ProcessRunner.h"
#include "core/support/AtomicFile.h"

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidewell {

namespace fs = std::filesystem;

namespace {

fs::path currentHome() {
    if (const char* home = ::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    return "/";
}

// Absolute (relative to the working folder), without "." or ".." segments or a trailing slash.
fs::path standardized(const fs::path& path) {
    std::error_code error;
    auto absolute = path.is_absolute() ? path : fs::current_path(error) / path;
    auto normal = absolute.lexically_normal();
    if (!normal.has_filename() && normal != normal.root_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

} // namespace

std::optional<DockerContextOwnership> DockerContextOwnershipStore::ownership() const {
    const auto contents = readFileIfExists(fileURL);
    if (!contents) {
        return std::nullopt;
    }
    try {
        return DockerContextOwnership::fromJson(json::parse(*contents));
    } catch (const json::JsonDecodeError&) {
        return std::nullopt;
    }
}

void DockerContextOwnershipStore::remember(const DockerContextOwnership& record) const {
    std::error_code error;
    fs::create_directories(fileURL.parent_path(), error);
    if (error) {
        throw FileError("create the folder", fileURL.parent_path().string(), error.value());
    }
    writeFileAtomically(fileURL, record.toJson().dump());
}

void DockerContextOwnershipStore::clear() const {
    struct stat info {};
    if (::lstat(fileURL.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return;
        }
        throw FileError("check", fileURL.string(), errno);
    }
    if (::unlink(fileURL.c_str()) != 0) {
        throw FileError("remove", fileURL.string(), errno);
    }
}

fs::path DockerContextOwnershipStore::defaultURL() {
    return defaultURL(currentEnvironment());
}

fs::path
DockerContextOwnershipStore::defaultURL(const std::map<std::string, std::string>& environment) {
    return defaultURL(environment, currentHome());
}

fs::path
DockerContextOwnershipStore::defaultURL(const std::map<std::string, std::string>& environment,
                                        const fs::path& home) {
    const auto dataFolder = home / "Library" / "Application Support" / "Tidewell";
    const auto defaultLocation = dataFolder / "docker-context-ownership.json";
    const auto configured = environment.find("DOCKER_CONFIG");
    if (configured == environment.end() || configured->second.empty()) {
        return defaultLocation;
    }
    const auto folder = standardized(configured->second);
    if (folder == standardized(home / ".docker")) {
        return defaultLocation;
    }
    auto location = dataFolder / "docker-context-ownership";
    for (const auto& component : folder.relative_path()) {
        // A standardised absolute path holds none of these; they are refused all the same, since
        // one of them would lead the record out of the data folder.
        if (component.empty() || component == "." || component == "..") {
            continue;
        }
        location /= component;
    }
    return location / "ownership.json";
}

} // namespace tidewell
