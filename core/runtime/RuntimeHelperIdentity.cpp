#include "core/runtime/RuntimeHelperIdentity.h"

#include "core/runtime/RuntimeProcessConfiguration.h"
#include "core/support/AtomicFile.h"
#include "core/support/Sha256.h"
#include "core/support/StrictJson.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace tidewell {

std::optional<RuntimeHelperIdentity> RuntimeHelperIdentity::read(const std::string& helperPath,
                                                                 const std::string& bundleVersion) {
    const int fd = ::open(helperPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    Sha256 hash;
    std::vector<char> chunk(1 << 20);
    bool complete = false;
    for (;;) {
        const ssize_t count = ::read(fd, chunk.data(), chunk.size());
        if (count > 0) {
            hash.update(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        complete = count == 0;
        break;
    }
    ::close(fd);
    if (!complete) {
        return std::nullopt;
    }
    const auto digest = hash.finish();
    return RuntimeHelperIdentity{bundleVersion,
                                 hexLower(digest.data(), digest.size()).substr(0, 16)};
}

std::string RuntimeHelperIdentityStore::defaultPath() {
    return (std::filesystem::path(homeFolder()) /
            "Library/Application Support/Tidewell/runtime-helper.json")
        .string();
}

std::optional<RuntimeHelperIdentity> RuntimeHelperIdentityStore::load() const {
    try {
        const auto bytes = readFileIfExists(path);
        if (!bytes) {
            return std::nullopt;
        }
        const auto document = json::parse(*bytes);
        json::requireObject(document, "runtime-helper.json");
        return RuntimeHelperIdentity{json::requiredString(document, "bundleVersion"),
                                     json::requiredString(document, "digest")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void RuntimeHelperIdentityStore::save(const RuntimeHelperIdentity& identity) const {
    const auto folder = std::filesystem::path(path).parent_path();
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        throw FileError("create the folder", folder.string(), failure.value());
    }
    const json::Json document{{"bundleVersion", identity.bundleVersion},
                              {"digest", identity.digest}};
    writeFileAtomically(path, document.dump());
}

bool RuntimeStaleness::needsRestart(bool isServing,
                                    const std::optional<RuntimeHelperIdentity>& recorded,
                                    const std::optional<RuntimeHelperIdentity>& current) {
    if (!isServing || !current) {
        return false;
    }
    if (!recorded) {
        return true;
    }
    return recorded->bundleVersion != current->bundleVersion || recorded->digest != current->digest;
}

} // namespace tidewell
