#include "app/platform/JsonUserDefaults.h"

#include "core/runtime/RuntimeProcessConfiguration.h"
#include "core/support/AtomicFile.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

namespace tidewell {

UserDefaultsError::UserDefaultsError(std::string path) : path_(std::move(path)) {}

std::optional<std::string> UserDefaultsError::description() const {
    return "The settings file " + path_ + " is damaged and was left unchanged.";
}

std::string UserDefaultsError::rendering() const {
    return "UserDefaultsError.unreadable(path: " + path_ + ")";
}

JsonUserDefaults::JsonUserDefaults(std::filesystem::path path) : path_(std::move(path)) {
    const auto bytes = readFileIfExists(path_);
    if (!bytes) {
        return;
    }
    const auto document = nlohmann::json::parse(*bytes, nullptr, false);
    if (!document.is_object()) {
        unreadable_ = true;
        return;
    }
    for (const auto& [key, item] : document.items()) {
        if (item.is_boolean()) {
            values_[key] = item.get<bool>();
        } else if (item.is_number_integer()) {
            values_[key] = item.get<std::int64_t>();
        } else if (item.is_number_float()) {
            values_[key] = item.get<double>();
        } else if (item.is_string()) {
            values_[key] = item.get<std::string>();
        }
        // Other kinds (lists, objects, null) are not values this store hands out; they are
        // dropped from reads but kept in the file until a set rewrites it.
    }
}

std::filesystem::path JsonUserDefaults::defaultPath() {
    return defaultPath(std::getenv("XDG_CONFIG_HOME"), homeFolder());
}

std::filesystem::path JsonUserDefaults::defaultPath(const char* xdgConfigHome,
                                                    const std::filesystem::path& home) {
    std::filesystem::path folder = home / ".config";
    if (xdgConfigHome != nullptr && std::filesystem::path(xdgConfigHome).is_absolute()) {
        folder = xdgConfigHome;
    }
    return folder / "tidewell" / "defaults.json";
}

std::optional<UserDefaultsValue> JsonUserDefaults::object(const std::string& key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void JsonUserDefaults::set(const std::string& key, UserDefaultsValue value) {
    if (unreadable_) {
        throw UserDefaultsError(path_.string());
    }
    // Re-read the file so that entries of kinds this store does not hand out survive the write.
    nlohmann::json document = nlohmann::json::object();
    if (const auto bytes = readFileIfExists(path_)) {
        auto stored = nlohmann::json::parse(*bytes, nullptr, false);
        if (!stored.is_object()) {
            throw UserDefaultsError(path_.string());
        }
        document = std::move(stored);
    }
    std::visit([&](const auto& item) { document[key] = item; }, value);
    std::filesystem::create_directories(path_.parent_path());
    writeFileAtomically(path_, document.dump(2) + "\n", 0600);
    values_[key] = std::move(value);
}

} // namespace tidewell
