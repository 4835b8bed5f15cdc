#pragma once

#include "core/api/DockerAPITransport.h"
#include "core/api/UnixSocketTransport.h"

#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tidewell::testing {

// A real socket transport that notes the time-out each exchange was given, which no peer on
// the socket can see. Requests are told apart by their line ("POST /containers/abc/start").
class TimeoutRecordingTransport final : public DockerAPITransport {
public:
    struct Sent {
        std::string line; // method and target, without the protocol version
        Timeout timeout;
        bool operator==(const Sent&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Sent& sent) {
            out << sent.line << " with ";
            if (!sent.timeout) {
                return out << "no time-out";
            }
            return out << sent.timeout->count() << " ns";
        }
    };

    explicit TimeoutRecordingTransport(std::string socketPath) : inner_(std::move(socketPath)) {}

    std::string send(std::string_view request) const override;
    std::string send(std::string_view request, Timeout timeout) const override;

    // Every exchange so far, in the order they began.
    std::vector<Sent> sent() const;

private:
    UnixSocketTransport inner_;
    mutable std::mutex mutex_;
    mutable std::vector<Sent> sent_;
};

} // namespace tidewell::testing
