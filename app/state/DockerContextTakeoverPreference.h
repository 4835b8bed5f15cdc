#pragma once

#include "app/platform/UserDefaults.h"

#include <QObject>
#include <string>

namespace tidewell {

// Whether the application takes over the Docker tool's context, as the user chose it. Until the
// user chooses (or the application adopts a context it finds selected) it is off and not
// configured.
class DockerContextTakeoverPreference final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* standardKey = "com.tidewell.dockerContextTakeover";

    // Reads the stored choice: a stored Boolean is the choice; anything else means none.
    DockerContextTakeoverPreference(UserDefaults& defaults, std::string key,
                                    QObject* parent = nullptr);

    bool isEnabled() const { return isEnabled_; }
    // Changes the value for this run only: nothing is stored and `isConfigured` stays as it is.
    void setIsEnabled(bool value);
    // The user's choice: changes the value, marks it configured and stores it.
    void setEnabled(bool value);
    bool isConfigured() const { return isConfigured_; }

    UserDefaults& defaults() const { return defaults_; }
    const std::string& key() const { return key_; }

signals:
    void isEnabledChanged();

private:
    UserDefaults& defaults_;
    std::string key_;
    bool isEnabled_ = false;
    bool isConfigured_ = false;
};

} // namespace tidewell
