#pragma once

#include "app/platform/UserDefaults.h"

#include <map>
#include <string>

namespace tidewell::test {

// User defaults held in memory; the test reads and plants entries directly.
class FakeUserDefaults final : public UserDefaults {
public:
    std::map<std::string, UserDefaultsValue> values;

    std::optional<UserDefaultsValue> object(const std::string& key) const override {
        const auto found = values.find(key);
        if (found == values.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    void set(const std::string& key, UserDefaultsValue value) override {
        values[key] = std::move(value);
    }
};

} // namespace tidewell::test
