#include "core/api/UnixSocketTransport.h"

#include "core/api/UnixSocketError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace tidewell {

namespace {

// EAGAIN is what an expired receive or send time-out reports.
UnixSocketError errorFromNumber(int number) {
    if (number == EAGAIN || number == EWOULDBLOCK) {
        return UnixSocketError::timedOut();
    }
    return UnixSocketError::systemCallFailed(number);
}

[[noreturn]] void failWithErrno() {
    throw errorFromNumber(errno);
}

// Owns one descriptor and closes it exactly once, whichever way the exchange ends.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

timeval toTimeval(std::chrono::nanoseconds timeout) {
    using namespace std::chrono;
    const auto whole = duration_cast<seconds>(timeout);
    const auto micros = duration_cast<microseconds>(timeout - whole);
    timeval value{};
    value.tv_sec = static_cast<time_t>(whole.count());
    value.tv_usec = static_cast<suseconds_t>(micros.count());
    // A zero time value means "no time-out" to the kernel; a time-out that was given, however
    // small, must still bound the call.
    if (timeout <= nanoseconds::zero() || (value.tv_sec == 0 && value.tv_usec == 0)) {
        value.tv_sec = 0;
        value.tv_usec = 1;
    }
    return value;
}

void configureTimeouts(int fd, DockerAPITransport::Timeout timeout) {
    if (!timeout) {
        return;
    }
    const timeval value = toTimeval(*timeout);
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) != 0) {
        failWithErrno();
    }
}

void connectSocket(int fd, const sockaddr_un& address) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        failWithErrno();
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            failWithErrno();
        }
        pollfd waiter{fd, POLLOUT, 0};
        const int ready =
            ::poll(&waiter, 1, static_cast<int>(UnixSocketTransport::connectWait.count()));
        if (ready <= 0) {
            throw UnixSocketError::timedOut();
        }
        int pending = 0;
        socklen_t length = sizeof pending;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) {
            failWithErrno();
        }
        if (pending != 0) {
            throw UnixSocketError::systemCallFailed(pending);
        }
    }
    if (::fcntl(fd, F_SETFL, flags) != 0) {
        failWithErrno();
    }
}

void writeAll(int fd, std::string_view request) {
    std::size_t written = 0;
    while (written < request.size()) {
        // MSG_NOSIGNAL: a peer that already closed gives EPIPE, never a signal.
        const ssize_t count =
            ::send(fd, request.data() + written, request.size() - written, MSG_NOSIGNAL);
        if (count <= 0) {
            failWithErrno();
        }
        written += static_cast<std::size_t>(count);
    }
}

// Bytes the socket holds now, or 0 when it can't say.
std::size_t pendingBytes(int fd) {
    int count = 0;
    if (::ioctl(fd, FIONREAD, &count) != 0 || count < 0) {
        return 0;
    }
    return static_cast<std::size_t>(count);
}

// The answer is read into pieces that are never zero-filled and never moved while reading, each
// sized to what the socket holds (at least a minimum, growing with the answer so that large
// answers take few reads), then joined once into a string of exactly the answer's size. Growing one
// buffer by doubling would touch twice the answer and, at the moment of each move, hold the old and
// the new copy at once; this way the peak is the answer plus one piece.
std::string readAll(int fd) {
    constexpr std::size_t minimumPiece = 64 * 1024;
    constexpr std::size_t maximumPiece = 8 * 1024 * 1024;
    struct Piece {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    std::vector<Piece> pieces;
    std::size_t total = 0;
    for (;;) {
        if (pieces.empty() || pieces.back().used == pieces.back().capacity) {
            const std::size_t wanted =
                std::max({minimumPiece, pendingBytes(fd), std::min(total / 2, maximumPiece)});
            pieces.push_back(Piece{std::make_unique_for_overwrite<char[]>(wanted), wanted, 0});
        }
        Piece& piece = pieces.back();
        const ssize_t count =
            ::read(fd, piece.data.get() + piece.used, piece.capacity - piece.used);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            failWithErrno();
        }
        piece.used += static_cast<std::size_t>(count);
        total += static_cast<std::size_t>(count);
    }
    std::string answer;
    answer.reserve(total);
    for (Piece& piece : pieces) {
        answer.append(piece.data.get(), piece.used);
        piece.data.reset();
    }
    return answer;
}

} // namespace

sockaddr_un makeUnixSocketAddress(std::string_view path) {
    if (path.size() > kMaxUnixSocketPathBytes) {
        throw UnixSocketError::pathTooLong();
    }
    sockaddr_un address{};
    static_assert(sizeof address.sun_path > kMaxUnixSocketPathBytes);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

std::string UnixSocketTransport::send(std::string_view request) const {
    return sendBlocking(request, path_, defaultTimeout);
}

std::string UnixSocketTransport::send(std::string_view request, Timeout timeout) const {
    return sendBlocking(request, path_, timeout);
}

std::string UnixSocketTransport::sendBlocking(std::string_view request, const std::string& path,
                                              Timeout timeout) {
    const sockaddr_un address = makeUnixSocketAddress(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failWithErrno();
    }
    Socket socket(fd);
    connectSocket(fd, address);
    configureTimeouts(fd, timeout);
    writeAll(fd, request);
    return readAll(fd);
}

} // namespace tidewell
