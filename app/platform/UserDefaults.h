#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tidewell {

// A stored user default keeps its type: a Boolean read back is a Boolean, never the text "true".
using UserDefaultsValue = std::variant<bool, std::int64_t, double, std::string>;

// The user's small persisted choices, by key.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;
    virtual std::optional<UserDefaultsValue> object(const std::string& key) const = 0;
    // Stores the value under the key, durably, before returning; throws when it cannot.
    virtual void set(const std::string& key, UserDefaultsValue value) = 0;
};

} // namespace tidewell
