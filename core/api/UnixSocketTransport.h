#pragma once

#include "core/api/DockerAPITransport.h"
#include "core/api/ExchangeCancellation.h"

#include <memory>
#include <string>
#include <string_view>
#include <sys/un.h>

namespace tidewell {

// The longest socket path accepted, in UTF-8 bytes; fixed, whatever the size of sun_path.
inline constexpr std::size_t kMaxUnixSocketPathBytes = 103;

// The address of the Unix-domain socket at `path`; throws UnixSocketError::pathTooLong when the
// path has more than 103 bytes. The path is copied as it is: no check of the file system.
sockaddr_un makeUnixSocketAddress(std::string_view path);

// One HTTP exchange per call over a Unix-domain stream socket: connect, write the request, read
// until the peer closes, close. Nothing is kept between calls, so calls may run in parallel.
//
// A transport made with a cancellation ends its exchanges with CancellationError once that is
// triggered: one waiting on its peer at once, whatever its time-out, and every later one before
// it connects.
class UnixSocketTransport : public DockerAPITransport {
public:
    static constexpr std::chrono::seconds defaultTimeout{5};
    // A connect that stays in progress gives up after this long, whatever the exchange's time-out.
    static constexpr std::chrono::milliseconds connectWait{5000};

    explicit UnixSocketTransport(std::string path,
                                 std::shared_ptr<const ExchangeCancellation> cancellation = nullptr)
        : path_(std::move(path)), cancellation_(std::move(cancellation)) {}

    const std::string& path() const { return path_; }

    // The exchange with a time-out of 5 seconds.
    std::string send(std::string_view request) const override;
    // The time-out is a deadline for the exchange as a whole once connected: writing the request
    // and reading every byte of the answer. A peer that keeps sending a little at a time is cut
    // off there, with UnixSocketError::timedOut, like a silent one. No time-out: no deadline.
    std::string send(std::string_view request, Timeout timeout) const override;
    // Stops reading the moment the answer passes `answerLimit` bytes.
    std::string sendBounded(std::string_view request, Timeout timeout,
                            std::size_t answerLimit) const override;

    // The whole exchange on the caller's thread, which it blocks until the exchange ends (or,
    // given a cancellation, until that is triggered).
    static std::string sendBlocking(std::string_view request, const std::string& path,
                                    Timeout timeout, std::size_t answerLimit = unlimitedAnswer,
                                    const ExchangeCancellation* cancellation = nullptr);

private:
    std::string path_;
    std::shared_ptr<const ExchangeCancellation> cancellation_;
};

} // namespace tidewell
