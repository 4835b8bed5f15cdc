#include "core/api/UnixSocketTransport.h"

#include "core/api/CancellationError.h"
#include "core/api/DockerAnswerTooLargeError.h"
#include "core/api/UnixSocketError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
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

// The moment an exchange must be over by; none for an exchange without a time-out.
using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Polls the socket for `events` together with the cancellation, if any, for at most `wait` (none:
// without limit). The poll's own result; a triggered cancellation throws CancellationError instead,
// whatever the socket is ready for.
int pollSocket(int fd, short events, const timespec* wait,
               const ExchangeCancellation* cancellation) {
    pollfd waiters[2] = {{fd, events, 0}, {-1, POLLIN, 0}};
    nfds_t count = 1;
    if (cancellation != nullptr) {
        waiters[1].fd = cancellation->descriptor();
        count = 2;
    }
    const int ready = ::ppoll(waiters, count, wait, nullptr);
    if (ready > 0 && waiters[1].revents != 0) {
        throw CancellationError();
    }
    return ready;
}

// Waits until the socket is ready for `events`. Past the deadline the exchange has timed out,
// however much the peer sent before: a peer dripping a byte at a time can't hold a call open.
void waitUntilReady(int fd, short events, const Deadline& deadline,
                    const ExchangeCancellation* cancellation) {
    int ready = 0;
    if (!deadline) {
        ready = pollSocket(fd, events, nullptr, cancellation);
    } else {
        using namespace std::chrono;
        const auto left = duration_cast<nanoseconds>(*deadline - steady_clock::now());
        if (left <= nanoseconds::zero()) {
            throw UnixSocketError::timedOut();
        }
        const auto whole = duration_cast<seconds>(left);
        const timespec wait{static_cast<time_t>(whole.count()),
                            static_cast<long>((left - whole).count())};
        ready = pollSocket(fd, events, &wait, cancellation);
    }
    if (ready < 0) {
        failWithErrno();
    }
    if (ready == 0) {
        throw UnixSocketError::timedOut();
    }
}

// A socket that keeps being ready never waits, so the loops look at the cancellation themselves
// too: a peer streaming a long answer without a pause is cut off as well.
void stopIfCancelled(const ExchangeCancellation* cancellation) {
    if (cancellation != nullptr) {
        cancellation->throwIfCancelled();
    }
}

// Connects without blocking and leaves the socket non-blocking: every later wait goes through
// waitUntilReady, which keeps the exchange's deadline.
void connectSocket(int fd, const sockaddr_un& address, const ExchangeCancellation* cancellation) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        failWithErrno();
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            failWithErrno();
        }
        constexpr auto wait = UnixSocketTransport::connectWait;
        const timespec limit{static_cast<time_t>(wait.count() / 1000),
                             static_cast<long>(wait.count() % 1000) * 1000000L};
        if (pollSocket(fd, POLLOUT, &limit, cancellation) <= 0) {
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
}

void writeAll(int fd, std::string_view request, const Deadline& deadline,
              const ExchangeCancellation* cancellation) {
    std::size_t written = 0;
    while (written < request.size()) {
        stopIfCancelled(cancellation);
        // MSG_NOSIGNAL: a peer that already closed gives EPIPE, never a signal.
        const ssize_t count =
            ::send(fd, request.data() + written, request.size() - written, MSG_NOSIGNAL);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitUntilReady(fd, POLLOUT, deadline, cancellation);
            continue;
        }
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

// One piece of an answer being read: never zero-filled and never moved while reading. Pieces of a
// large answer are mappings of their own, returned to the system the moment they have been copied
// into the answer; an allocator that keeps freed memory for reuse would otherwise hold them all
// while the answer is joined, near twice a long log at the peak. Smaller pieces come from the
// heap, where the next listing finds them again.
class Piece {
public:
    static constexpr std::size_t mappedFrom = 1024 * 1024;

    explicit Piece(std::size_t capacity) : capacity_(capacity) {
        if (capacity >= mappedFrom) {
            void* mapping = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapping == MAP_FAILED) {
                throw std::bad_alloc();
            }
            data_ = static_cast<char*>(mapping);
        } else {
            data_ = new char[capacity];
        }
    }
    ~Piece() { release(); }
    Piece(Piece&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), capacity_(other.capacity_),
          used_(other.used_) {}
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;
    Piece& operator=(Piece&&) = delete;

    char* free() { return data_ + used_; }
    std::size_t room() const { return capacity_ - used_; }
    void grow(std::size_t count) { used_ += count; }
    std::string_view bytes() const { return {data_, used_}; }
    void release() {
        if (data_ == nullptr) {
            return;
        }
        if (capacity_ >= mappedFrom) {
            ::munmap(data_, capacity_);
        } else {
            delete[] data_;
        }
        data_ = nullptr;
    }

private:
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};

// The answer is read into pieces, each sized to what the socket holds (at least a minimum, growing
// with the answer so that large answers take few reads), then joined once into a string of exactly
// the answer's size. Growing one buffer by doubling would touch twice the answer and, at the
// moment of each move, hold the old and the new copy at once; this way the peak is the answer plus
// one piece. No read goes more than one byte past the limit, which is how an answer too large is
// told from one that fills it exactly.
std::string readAll(int fd, const Deadline& deadline, std::size_t limit,
                    const ExchangeCancellation* cancellation) {
    constexpr std::size_t minimumPiece = 64 * 1024;
    constexpr std::size_t maximumPiece = 8 * 1024 * 1024;
    std::vector<Piece> pieces;
    std::size_t total = 0;
    for (;;) {
        stopIfCancelled(cancellation);
        if (pieces.empty() || pieces.back().room() == 0) {
            std::size_t capacity =
                std::max({minimumPiece, pendingBytes(fd), std::min(total / 2, maximumPiece)});
            const std::size_t allowance = limit - total;
            if (allowance < capacity) {
                capacity = allowance + 1;
            }
            pieces.emplace_back(capacity);
        }
        Piece& piece = pieces.back();
        const ssize_t count = ::read(fd, piece.free(), piece.room());
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                waitUntilReady(fd, POLLIN, deadline, cancellation);
                continue;
            }
            failWithErrno();
        }
        piece.grow(static_cast<std::size_t>(count));
        total += static_cast<std::size_t>(count);
        if (total > limit) {
            throw DockerAnswerTooLargeError(limit);
        }
    }
    std::string answer;
    answer.reserve(total);
    for (Piece& piece : pieces) {
        answer.append(piece.bytes());
        piece.release();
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
    return sendBlocking(request, path_, defaultTimeout, unlimitedAnswer, cancellation_.get());
}

std::string UnixSocketTransport::send(std::string_view request, Timeout timeout) const {
    return sendBlocking(request, path_, timeout, unlimitedAnswer, cancellation_.get());
}

std::string UnixSocketTransport::sendBounded(std::string_view request, Timeout timeout,
                                             std::size_t answerLimit) const {
    return sendBlocking(request, path_, timeout, answerLimit, cancellation_.get());
}

std::string UnixSocketTransport::sendBlocking(std::string_view request, const std::string& path,
                                              Timeout timeout, std::size_t answerLimit,
                                              const ExchangeCancellation* cancellation) {
    // Once cancelled, an exchange isn't begun at all: no connection reaches the peer.
    stopIfCancelled(cancellation);
    const sockaddr_un address = makeUnixSocketAddress(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failWithErrno();
    }
    Socket socket(fd);
    connectSocket(fd, address, cancellation);
    // The connect has its own fixed wait; the time-out covers the exchange from here on.
    Deadline deadline;
    if (timeout) {
        deadline = std::chrono::steady_clock::now() + *timeout;
    }
    writeAll(fd, request, deadline, cancellation);
    return readAll(fd, deadline, answerLimit, cancellation);
}

} // namespace tidewell
