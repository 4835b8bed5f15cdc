#pragma once

#include "app/platform/UserDefaults.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tidewell {

// User defaults kept as one JSON object in a file of the user's config folder. Every set
// rewrites the whole file atomically (a link keeps its place and the file it names is rewritten). A
// file that cannot be read (a folder, a pipe or device, one far too large, a read error, another
// owner's file) or is not a JSON object yields no values, so the program runs on its defaults; the
// first set moves that file aside under a name that says so, never writing over it, and starts a
// new one with every setting this run holds. Both are said once in the log.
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
    // Why the file could not be used when it was opened; absent when it read fine or was absent.
    const std::optional<std::string>& problem() const { return problem_; }

private:
    std::filesystem::path path_;
    std::map<std::string, UserDefaultsValue> values_;
    std::optional<std::string> problem_;
};

} // namespace tidewell
