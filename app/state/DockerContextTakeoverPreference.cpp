#include "app/state/DockerContextTakeoverPreference.h"

namespace tidewell {

DockerContextTakeoverPreference::DockerContextTakeoverPreference(UserDefaults& defaults,
                                                                 std::string key, QObject* parent)
    : QObject(parent), defaults_(defaults), key_(std::move(key)) {
    const auto stored = defaults_.object(key_);
    if (stored && std::holds_alternative<bool>(*stored)) {
        isEnabled_ = std::get<bool>(*stored);
        isConfigured_ = true;
    }
}

void DockerContextTakeoverPreference::setIsEnabled(bool value) {
    if (isEnabled_ == value) {
        return;
    }
    isEnabled_ = value;
    emit isEnabledChanged();
}

void DockerContextTakeoverPreference::setEnabled(bool value) {
    // Stored first: when the store refuses, the shown choice stays what is on disk.
    defaults_.set(key_, value);
    isConfigured_ = true;
    setIsEnabled(value);
}

} // namespace tidewell
