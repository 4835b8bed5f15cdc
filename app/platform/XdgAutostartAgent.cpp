#include "app/platform/XdgAutostartAgent.h"

#include "core/runtime/RuntimeProcessConfiguration.h"
#include "core/support/AtomicFile.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tidewell {

LoginAgentError::LoginAgentError(std::string reason, std::string path)
    : reason_(std::move(reason)), path_(std::move(path)) {}

std::optional<std::string> LoginAgentError::description() const {
    return reason_ + ": " + path_;
}

std::string LoginAgentError::rendering() const {
    return "LoginAgentError(reason: " + reason_ + ", path: " + path_ + ")";
}

XdgAutostartAgent::XdgAutostartAgent(std::filesystem::path autostartFolder, std::string label,
                                     std::filesystem::path helperPath)
    : folder_(std::move(autostartFolder)), label_(std::move(label)),
      helperPath_(std::move(helperPath)) {}

std::filesystem::path XdgAutostartAgent::defaultFolder() {
    return defaultFolder(std::getenv("XDG_CONFIG_HOME"), homeFolder());
}

std::filesystem::path XdgAutostartAgent::defaultFolder(const char* xdgConfigHome,
                                                       const std::filesystem::path& home) {
    if (xdgConfigHome != nullptr && std::filesystem::path(xdgConfigHome).is_absolute()) {
        return std::filesystem::path(xdgConfigHome) / "autostart";
    }
    return home / ".config" / "autostart";
}

std::string XdgAutostartAgent::execArgument(const std::string& argument) {
    // Inside a quoted argument '"', '`', '$' and '\' take a backslash, and '%' is doubled so that
    // no part of the path reads as a field code. The entry file's string escaping, undone before
    // the quoting, then doubles each of those backslashes: '"' becomes \\" and '\' four of them.
    std::string quoted = "\"";
    for (const char c : argument) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            throw LoginAgentError("The helper path holds a control character", argument);
        }
        if (c == '\\') {
            quoted += R"(\\\\)";
        } else if (c == '"' || c == '`' || c == '$') {
            quoted += R"(\\)";
            quoted += c;
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string XdgAutostartAgent::entryText() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tidewell Runtime\n"
           "Comment=Starts the Tidewell container runtime at login\n"
           "Exec=" +
           execArgument(helperPath_.string()) +
           "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::filesystem::path XdgAutostartAgent::entryPath() const {
    return folder_ / (label_ + ".desktop");
}

LoginAgentStatus XdgAutostartAgent::status() const {
    std::error_code error;
    if (std::filesystem::exists(entryPath(), error)) {
        return LoginAgentStatus::enabled;
    }
    if (!std::filesystem::exists(helperPath_, error)) {
        return LoginAgentStatus::notFound;
    }
    return LoginAgentStatus::notRegistered;
}

void XdgAutostartAgent::registerAgent() {
    const auto text = entryText();
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) {
        throw FileError("mkdir", folder_.string(), error.value());
    }
    writeFileAtomically(entryPath(), text, 0644);
}

void XdgAutostartAgent::unregisterAgent() {
    const auto path = entryPath();
    if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
        throw FileError("unlink", path.string(), errno);
    }
}

void XdgAutostartAgent::kickstart() {
    if (!QProcess::startDetached(QString::fromStdString(helperPath_.string()), QStringList{},
                                 QStringLiteral("/"))) {
        throw LoginAgentError("The runtime helper could not be started", helperPath_.string());
    }
}

} // namespace tidewell
