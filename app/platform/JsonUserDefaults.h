#pragma once

#include "app/platform/UserDefaults.h"
#include "core/support/Error.h"

#include <filesystem>
#include <map>
#include <string>

namespace tidewell {

// The defaults file exists but is not a JSON object; it is left as it is.
class UserDefaultsError : public Error {
public:
    explicit UserDefaultsError(std::string path);
    std::optional<std::string> description() const override;
    std::string rendering() const override;

private:
    std::string path_;
};

// User defaults kept as one JSON object in a file of the user's config folder. Every set
// rewrites the whole file atomically. A file that cannot be read as a JSON object yields no
// values and refuses every set, so the user's file is never overwritten with less.
class JsonUserDefaults final : public UserDefaults {
public:
    explicit JsonUserDefaults(std::filesystem::path path);

    // "$XDG_CONFIG_HOME/tidewell/defaults.json", or under "~/.config" when the variable is unset
    // or not an absolute path.
    static std::filesystem::path defaultPath();
    static std::filesystem::path defaultPath(const char* xdgConfigHome,
                                             const std::filesystem::path& home);

    std::optional<UserDefaultsValue> object(const std::string& key) const override;
    void set(const std::string& key, UserDefaultsValue value) override;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::map<std::string, UserDefaultsValue> values_;
    bool unreadable_ = false;
};

} // namespace tidewell
