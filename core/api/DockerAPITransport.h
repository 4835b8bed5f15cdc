#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// Carries one whole exchange with a Docker Engine API: request bytes in, every byte the peer sent
// until it closed the connection out. Implementations are immutable and callable from any thread
// at once; each call blocks its caller until the exchange ends. Failures are thrown.
class DockerAPITransport {
public:
    using Timeout = std::optional<std::chrono::nanoseconds>;

    virtual ~DockerAPITransport() = default;

    // One exchange with the transport's own default bound.
    virtual std::string send(std::string_view request) const = 0;

    // One exchange with an optional time-out (none: no bound). A transport without time-outs of
    // its own keeps this default, which ignores the time-out.
    virtual std::string send(std::string_view request, Timeout timeout) const {
        return send(request);
    }

    static constexpr std::size_t unlimitedAnswer = std::numeric_limits<std::size_t>::max();

    // One exchange whose answer may hold at most `answerLimit` bytes: a longer one throws
    // DockerAnswerTooLargeError. This default reads the whole answer first and judges it after;
    // a transport that reads from a peer stops reading at the limit instead.
    virtual std::string sendBounded(std::string_view request, Timeout timeout,
                                    std::size_t answerLimit) const;
};

} // namespace tidewell
