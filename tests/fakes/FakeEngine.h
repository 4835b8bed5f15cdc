#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A scriptable stand-in for a Docker engine on a Unix socket, for what a real engine can't be
// made to do: malformed answers, silence, slow drips, resets, chosen status codes.
//
//     TemporaryDirectory dir;
//     FakeEngine engine(dir / "fake.sock");
//     engine.enqueue(FakeReply::json(200, R"([{"Id":"a"}])"));       // first connection
//     engine.enqueue(FakeReply::silence());                          // second connection
//     engine.setHandler([](const FakeRequest& r) {                    // every later one
//         return r.target == "/_ping" ? FakeReply::text(200, "OK") : FakeReply::json(404, "{}");
//     });
//     ... run the code under test against engine.socketPath() ...
//     EXPECT_EQ(engine.requests().at(0).target, "/containers/json?all=1");
//
// Every connection is served on its own thread: the fake reads one request (head and the
// Content-Length body), records it, and plays the next scripted reply (queued replies first, in
// order, then the handler, then a 404). Destroying the engine stops every connection, silent
// ones included, and removes the socket file.
namespace tidewell::testing {

// One request as the fake received it.
struct FakeRequest {
    std::string raw; // every byte received on the connection
    std::string method;
    std::string target; // path and query, as written in the request line
    std::vector<std::pair<std::string, std::string>> headers; // in order, as written
    std::string body;

    // The value of the first header of that name (compared without regard to case), or "".
    std::string header(std::string_view name) const;
};

// What the fake does with one connection.
struct FakeReply {
    enum class Kind {
        send,              // read the request, send `bytes` (maybe dripped), close
        silence,           // read the request, send nothing, keep the connection open
        closeWithoutReply, // read the request, close without a byte
        closeAtOnce,       // close right after accepting, reading nothing
        reset,             // wait for the request, close without reading it: the client's
                           // read fails with ECONNRESET
    };

    Kind kind = Kind::send;
    std::string bytes;
    // Drip: send `bytes` in pieces of this size with `dripGap` between them (0: all at once).
    std::size_t dripPiece = 0;
    std::chrono::milliseconds dripGap{0};

    // A plain answer: status line, the headers given, Content-Length, the body.
    static FakeReply answer(int status, std::string body,
                            std::vector<std::pair<std::string, std::string>> headers = {});
    // A plain answer with Content-Type application/json.
    static FakeReply json(int status, std::string body);
    // A plain answer with Content-Type text/plain.
    static FakeReply text(int status, std::string body);
    // A chunked answer (Transfer-Encoding: chunked), one chunk per element, then the last chunk.
    static FakeReply chunked(int status, const std::vector<std::string>& chunks,
                             std::vector<std::pair<std::string, std::string>> headers = {
                                 {"Content-Type", "application/json"}});
    // Exactly these bytes, whatever they are.
    static FakeReply raw(std::string bytes);
    static FakeReply silence();
    static FakeReply closeWithoutReply();
    static FakeReply closeAtOnce();
    static FakeReply reset();

    // The same reply sent `piece` bytes at a time, `gap` apart.
    FakeReply dripped(std::size_t piece, std::chrono::milliseconds gap) &&;
};

class FakeEngine {
public:
    enum class Accepting { yes, never };

    // Listens on `socketPath` (an existing file there is replaced) and serves from a thread.
    // With Accepting::never the socket listens with the smallest backlog and never accepts: the
    // first connection waits in the backlog, later ones are refused with EAGAIN.
    explicit FakeEngine(std::filesystem::path socketPath, Accepting accepting = Accepting::yes);
    ~FakeEngine();
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    const std::string& socketPath() const { return socketPath_; }

    // Replies used once each, for the next connections in order.
    void enqueue(FakeReply reply);
    // Decides the reply once the queue is empty (called on the connection's thread).
    void setHandler(std::function<FakeReply(const FakeRequest&)> handler);

    // Every request read so far, in the order they were read.
    std::vector<FakeRequest> requests() const;
    // Connections accepted so far.
    std::size_t connectionCount() const { return connections_.load(); }
    // Waits until `count` requests have been read (or the time runs out); true when they have.
    // The time only keeps a broken test from hanging.
    bool waitForRequests(std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(120)) const;

private:
    void acceptLoop();
    void serve(int fd);
    FakeReply nextReply(const FakeRequest* request);
    bool readRequest(int fd, FakeRequest& request);
    bool waitReadable(int fd, int timeoutMs = -1) const;

    std::string socketPath_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::atomic<std::size_t> connections_{0};

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<FakeReply> queue_;
    std::function<FakeReply(const FakeRequest&)> handler_;
    std::vector<FakeRequest> requests_;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers_;
    std::thread acceptor_;
};

} // namespace tidewell::testing
