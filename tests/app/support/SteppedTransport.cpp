#include "tests/app/support/SteppedTransport.h"

#include "core/api/UnixSocketError.h"
#include "tests/app/support/EventLoop.h"

#include <cerrno>

namespace tidewell::test {

namespace {

std::string requestLineOf(std::string_view request) {
    auto end = request.find("\r\n");
    std::string line(request.substr(0, end));
    const std::string version = " HTTP/1.1";
    if (line.size() >= version.size() &&
        line.compare(line.size() - version.size(), version.size(), version) == 0) {
        line.resize(line.size() - version.size());
    }
    return line;
}

std::string reasonFor(int status) {
    return status < 300 ? "OK" : "Error";
}

} // namespace

SteppedTransport::Reply SteppedTransport::Reply::json(int status, std::string body) {
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + reasonFor(status) + "\r\n";
    bytes += "Content-Type: application/json\r\n";
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    bytes += body;
    return Reply{std::move(bytes), nullptr};
}

SteppedTransport::Reply SteppedTransport::Reply::empty(int status) {
    return Reply{"HTTP/1.1 " + std::to_string(status) + " " + reasonFor(status) +
                     "\r\nContent-Length: 0\r\n\r\n",
                 nullptr};
}

SteppedTransport::~SteppedTransport() {
    failEverything();
}

std::string SteppedTransport::send(std::string_view request) const {
    return send(request, std::nullopt);
}

std::string SteppedTransport::send(std::string_view request, Timeout timeout) const {
    std::unique_lock lock(mutex_);
    const std::string line = requestLineOf(request);
    lines_.push_back(line);
    texts_.emplace_back(request);
    timeouts_.push_back(timeout);
    Reply reply;
    if (auto standing = standing_.find(line); standing != standing_.end()) {
        reply = standing->second;
    } else if (failing_) {
        reply = Reply::failure(UnixSocketError::systemCallFailed(ECONNRESET));
    } else {
        auto held = std::make_shared<Held>();
        held->line = line;
        held_.push_back(held);
        changed_.notify_all();
        changed_.wait(lock, [&] { return held->done; });
        reply = held->reply;
    }
    lock.unlock();
    if (reply.error) {
        std::rethrow_exception(reply.error);
    }
    return reply.bytes;
}

void SteppedTransport::answer(const std::string& requestLine, Reply reply) {
    std::lock_guard lock(mutex_);
    standing_.insert_or_assign(requestLine, std::move(reply));
}

void SteppedTransport::stopAnswering(const std::string& requestLine) {
    std::lock_guard lock(mutex_);
    standing_.erase(requestLine);
}

std::string SteppedTransport::waitForHeld() const {
    std::string line;
    runUntil([&] {
        std::lock_guard lock(mutex_);
        if (held_.empty()) {
            return false;
        }
        line = held_.front()->line;
        return true;
    });
    return line;
}

std::size_t SteppedTransport::held() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

void SteppedTransport::release(Reply reply) {
    std::lock_guard lock(mutex_);
    if (held_.empty()) {
        return;
    }
    auto held = held_.front();
    held_.pop_front();
    held->reply = std::move(reply);
    held->done = true;
    changed_.notify_all();
}

void SteppedTransport::failEverything() {
    std::lock_guard lock(mutex_);
    failing_ = true;
    for (auto& held : held_) {
        held->reply = Reply::failure(UnixSocketError::systemCallFailed(ECONNRESET));
        held->done = true;
    }
    held_.clear();
    changed_.notify_all();
}

std::vector<std::string> SteppedTransport::requests() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<SteppedTransport::Timeout> SteppedTransport::timeouts() const {
    std::lock_guard lock(mutex_);
    return timeouts_;
}

std::string SteppedTransport::lastRequest(const std::string& requestLine) const {
    std::lock_guard lock(mutex_);
    for (auto i = lines_.size(); i-- > 0;) {
        if (lines_[i] == requestLine) {
            return texts_[i];
        }
    }
    return {};
}

} // namespace tidewell::test
