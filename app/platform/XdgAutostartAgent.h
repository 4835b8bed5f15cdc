#pragma once

#include "app/platform/LoginAgent.h"
#include "core/support/Error.h"

#include <filesystem>
#include <string>

namespace tidewell {

// The helper could not be started, or its path cannot be written into an autostart entry.
class LoginAgentError : public Error {
public:
    LoginAgentError(std::string reason, std::string path);
    std::optional<std::string> description() const override;
    std::string rendering() const override;

private:
    std::string reason_;
    std::string path_;
};

// The login agent as an XDG autostart entry: "<label>.desktop" in the autostart folder, whose
// Exec line starts the helper. Registered means the entry exists.
class XdgAutostartAgent final : public LoginAgent {
public:
    XdgAutostartAgent(std::filesystem::path autostartFolder, std::string label,
                      std::filesystem::path helperPath);

    // "$XDG_CONFIG_HOME/autostart", or "~/.config/autostart" when the variable is unset or not
    // an absolute path.
    static std::filesystem::path defaultFolder();
    static std::filesystem::path defaultFolder(const char* xdgConfigHome,
                                               const std::filesystem::path& home);

    // One argument of an Exec line, quoted as the desktop-entry format asks and escaped as a
    // string value of the entry file. Throws LoginAgentError for a control character.
    static std::string execArgument(const std::string& argument);
    // The whole entry file for this agent.
    std::string entryText() const;
    std::filesystem::path entryPath() const;

    LoginAgentStatus status() const override;
    void registerAgent() override;
    void unregisterAgent() override;
    void kickstart() override;

private:
    std::filesystem::path folder_;
    std::string label_;
    std::filesystem::path helperPath_;
};

} // namespace tidewell
