#pragma once

#include "core/support/Error.h"

#include <string>

namespace tidewell {

// A step of bringing the runtime up failed.
class RuntimeProcessError : public Error {
public:
    enum class Kind { failed, notReady, silentBridge, untrustedSocketFolder };

    // The step's program ended with a status other than 0.
    static RuntimeProcessError failed(std::string executablePath, int status) {
        return RuntimeProcessError(Kind::failed, std::move(executablePath), status, {});
    }
    // The container system never reported a running API server.
    static RuntimeProcessError notReady(std::string executablePath, std::string statusOutput) {
        return RuntimeProcessError(Kind::notReady, std::move(executablePath), 0,
                                   std::move(statusOutput));
    }

    // Our own bridge, `executablePath`, still holds the socket `statusOutput` but never answered
    // while we waited: it is left running rather than replaced by a second one.
    static RuntimeProcessError silentBridge(std::string executablePath, std::string socketPath) {
        return RuntimeProcessError(Kind::silentBridge, std::move(executablePath), 0,
                                   std::move(socketPath));
    }

    // The Docker socket's folder, `folder`, is not a folder of this user's own, for `reason` (the
    // sentence BridgeFolder gives): no socket in it is adopted, removed or served.
    static RuntimeProcessError untrustedSocketFolder(std::string folder, std::string reason) {
        return RuntimeProcessError(Kind::untrustedSocketFolder, std::move(folder), 0,
                                   std::move(reason));
    }

    Kind kind() const { return kind_; }
    const std::string& executablePath() const { return executablePath_; }
    int status() const { return status_; }
    const std::string& statusOutput() const { return statusOutput_; }

    std::optional<std::string> description() const override {
        if (kind_ == Kind::failed) {
            return executablePath_ + " exited with status " + std::to_string(status_);
        }
        if (kind_ == Kind::untrustedSocketFolder) {
            return statusOutput_;
        }
        if (kind_ == Kind::silentBridge) {
            return executablePath_ + " still holds " + statusOutput_ +
                   " but does not answer; it was left running. Restart the runtime to replace it.";
        }
        return executablePath_ +
               " did not report a running API server. Last status: " + statusOutput_;
    }
    std::string rendering() const override {
        if (kind_ == Kind::failed) {
            return "failed(" + executablePath_ + ", " + std::to_string(status_) + ")";
        }
        if (kind_ == Kind::untrustedSocketFolder) {
            return "untrustedSocketFolder(" + executablePath_ + ", " + statusOutput_ + ")";
        }
        if (kind_ == Kind::silentBridge) {
            return "silentBridge(" + executablePath_ + ", " + statusOutput_ + ")";
        }
        return "notReady(" + executablePath_ + ", " + statusOutput_ + ")";
    }
    bool operator==(const RuntimeProcessError& other) const {
        return kind_ == other.kind_ && executablePath_ == other.executablePath_ &&
               status_ == other.status_ && statusOutput_ == other.statusOutput_;
    }

private:
    RuntimeProcessError(Kind kind, std::string path, int status, std::string output)
        : kind_(kind), executablePath_(std::move(path)), status_(status),
          statusOutput_(std::move(output)) {}
    Kind kind_;
    std::string executablePath_;
    int status_;
    std::string statusOutput_;
};

} // namespace tidewell
