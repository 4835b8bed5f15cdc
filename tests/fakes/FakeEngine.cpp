#include "fakes/FakeEngine.h"

#include "core/api/UnixSocketTransport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tidewell::testing {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string trim(std::string_view text) {
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(" \t");
    return std::string(text.substr(start, end - start + 1));
}

std::string reasonFor(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

std::string head(int status, const std::vector<std::pair<std::string, std::string>>& headers) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reasonFor(status) + "\r\n";
    for (const auto& [name, value] : headers) {
        out += name + ": " + value + "\r\n";
    }
    return out;
}

void parseHead(FakeRequest& request, std::string_view headText) {
    std::size_t start = 0;
    bool first = true;
    while (start <= headText.size()) {
        auto end = headText.find("\r\n", start);
        if (end == std::string_view::npos) {
            end = headText.size();
        }
        const std::string_view line = headText.substr(start, end - start);
        if (first) {
            const auto space1 = line.find(' ');
            const auto space2 = line.find(' ', space1 == std::string_view::npos ? 0 : space1 + 1);
            request.method = std::string(line.substr(0, space1));
            if (space1 != std::string_view::npos) {
                request.target = std::string(line.substr(space1 + 1, space2 - space1 - 1));
            }
            first = false;
        } else if (!line.empty()) {
            const auto colon = line.find(':');
            request.headers.emplace_back(
                trim(line.substr(0, colon)),
                colon == std::string_view::npos ? std::string() : trim(line.substr(colon + 1)));
        }
        start = end + 2;
    }
}

} // namespace

std::string FakeRequest::header(std::string_view name) const {
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers) {
        if (lower(key) == wanted) {
            return value;
        }
    }
    return {};
}

FakeReply FakeReply::answer(int status, std::string body,
                            std::vector<std::pair<std::string, std::string>> headers) {
    headers.emplace_back("Content-Length", std::to_string(body.size()));
    FakeReply reply;
    reply.bytes = head(status, headers) + "\r\n" + body;
    return reply;
}

FakeReply FakeReply::json(int status, std::string body) {
    return answer(status, std::move(body), {{"Content-Type", "application/json"}});
}

FakeReply FakeReply::text(int status, std::string body) {
    return answer(status, std::move(body), {{"Content-Type", "text/plain; charset=utf-8"}});
}

FakeReply FakeReply::chunked(int status, const std::vector<std::string>& chunks,
                             std::vector<std::pair<std::string, std::string>> headers) {
    headers.emplace_back("Transfer-Encoding", "chunked");
    FakeReply reply;
    reply.bytes = head(status, headers) + "\r\n";
    char size[32];
    for (const auto& chunk : chunks) {
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        reply.bytes += size;
        reply.bytes += chunk;
        reply.bytes += "\r\n";
    }
    reply.bytes += "0\r\n\r\n";
    return reply;
}

FakeReply FakeReply::raw(std::string bytes) {
    FakeReply reply;
    reply.bytes = std::move(bytes);
    return reply;
}

FakeReply FakeReply::silence() {
    FakeReply reply;
    reply.kind = Kind::silence;
    return reply;
}

FakeReply FakeReply::closeWithoutReply() {
    FakeReply reply;
    reply.kind = Kind::closeWithoutReply;
    return reply;
}

FakeReply FakeReply::closeAtOnce() {
    FakeReply reply;
    reply.kind = Kind::closeAtOnce;
    return reply;
}

FakeReply FakeReply::reset() {
    FakeReply reply;
    reply.kind = Kind::reset;
    return reply;
}

FakeReply FakeReply::dripped(std::size_t piece, std::chrono::milliseconds gap) && {
    dripPiece = piece;
    dripGap = gap;
    return std::move(*this);
}

FakeEngine::FakeEngine(std::filesystem::path socketPath, Accepting accepting)
    : socketPath_(socketPath.string()) {
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    std::filesystem::remove(socketPath_);
    const sockaddr_un address = makeUnixSocketAddress(socketPath_);
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, accepting == Accepting::yes ? 128 : 0) != 0) {
        throw std::runtime_error(std::string("fake engine cannot listen: ") + std::strerror(errno));
    }
    if (accepting == Accepting::yes) {
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
}

FakeEngine::~FakeEngine() {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(stopPipe_[1], &byte, 1);
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    std::vector<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& worker : workers) {
        worker.thread.join();
    }
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    std::error_code ignored;
    std::filesystem::remove(socketPath_, ignored);
}

void FakeEngine::enqueue(FakeReply reply) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(reply));
}

void FakeEngine::setHandler(std::function<FakeReply(const FakeRequest&)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<FakeRequest> FakeEngine::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FakeEngine::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

bool FakeEngine::waitReadable(int fd, int timeoutMs) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 || (fds[1].revents & POLLIN) != 0) {
            return false;
        }
        return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
}

void FakeEngine::acceptLoop() {
    for (;;) {
        if (!waitReadable(listenFd_)) {
            return;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        ++connections_;
        std::lock_guard lock(mutex_);
        // Finished connections are joined as new ones come, so long runs keep few threads.
        std::erase_if(workers_, [](Worker& worker) {
            if (!worker.done->load()) {
                return false;
            }
            worker.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread([this, fd, done] {
                                serve(fd);
                                done->store(true);
                            }),
                            done});
    }
}

bool FakeEngine::readRequest(int fd, FakeRequest& request) {
    char buffer[65536];
    std::size_t headEnd = std::string::npos;
    std::size_t wanted = std::string::npos;
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = request.raw.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                parseHead(request, std::string_view(request.raw).substr(0, headEnd));
                const std::string length = request.header("Content-Length");
                std::size_t bodyLength = 0;
                try {
                    bodyLength = length.empty() ? 0 : std::stoull(length);
                } catch (const std::exception&) {
                    return false; // an unreadable length: treat the request as cut off
                }
                wanted = headEnd + 4 + bodyLength;
            }
        }
        if (wanted != std::string::npos && request.raw.size() >= wanted) {
            request.body = request.raw.substr(headEnd + 4);
            return true;
        }
        if (!waitReadable(fd)) {
            return false;
        }
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0) {
            return false;
        }
        request.raw.append(buffer, static_cast<std::size_t>(count));
    }
}

FakeReply FakeEngine::nextReply(const FakeRequest* request) {
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) {
        FakeReply reply = std::move(queue_.front());
        queue_.pop_front();
        return reply;
    }
    if (handler_ && request != nullptr) {
        return handler_(*request);
    }
    return FakeReply::json(404, R"({"message":"no reply scripted"})");
}

void FakeEngine::serve(int fd) {
    // A queued reply is taken at once, so that closeAtOnce needs no request; the handler decides
    // after the request was read.
    std::optional<FakeReply> queued;
    {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) {
            queued = std::move(queue_.front());
            queue_.pop_front();
        }
    }
    const auto finish = [fd] { ::close(fd); };
    if (queued && queued->kind == FakeReply::Kind::closeAtOnce) {
        return finish();
    }
    if (queued && queued->kind == FakeReply::Kind::reset) {
        waitReadable(fd);
        return finish();
    }

    FakeRequest request;
    const bool complete = readRequest(fd, request);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    changed_.notify_all();
    if (!complete) {
        return finish();
    }
    FakeReply reply = queued ? std::move(*queued) : nextReply(&request);

    switch (reply.kind) {
    case FakeReply::Kind::closeAtOnce:
    case FakeReply::Kind::closeWithoutReply:
    case FakeReply::Kind::reset:
        return finish();
    case FakeReply::Kind::silence:
        // Until the client leaves or the engine stops.
        while (waitReadable(fd)) {
            char scratch[4096];
            if (::read(fd, scratch, sizeof scratch) <= 0) {
                break;
            }
        }
        return finish();
    case FakeReply::Kind::send:
        break;
    }

    // Writes never block the engine's shutdown: wait for room and for the stop signal together.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const std::size_t piece = reply.dripPiece == 0 ? reply.bytes.size() : reply.dripPiece;
    std::size_t sent = 0;
    while (sent < reply.bytes.size()) {
        if (sent > 0 && reply.dripPiece != 0 && reply.dripGap.count() > 0) {
            pollfd stop{stopPipe_[0], POLLIN, 0};
            if (::poll(&stop, 1, static_cast<int>(reply.dripGap.count())) != 0) {
                return finish();
            }
        }
        const std::size_t end = std::min(reply.bytes.size(), sent + piece);
        while (sent < end) {
            const ssize_t count = ::send(fd, reply.bytes.data() + sent, end - sent, MSG_NOSIGNAL);
            if (count > 0) {
                sent += static_cast<std::size_t>(count);
                continue;
            }
            if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd fds[2] = {{fd, POLLOUT, 0}, {stopPipe_[0], POLLIN, 0}};
                ::poll(fds, 2, -1);
                if ((fds[1].revents & POLLIN) != 0) {
                    return finish();
                }
                continue;
            }
            return finish(); // the client went away
        }
    }
    finish();
}

} // namespace tidewell::testing
