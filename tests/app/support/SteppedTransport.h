#pragma once

#include "core/api/DockerAPITransport.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tidewell::test {

// A transport for the real API client whose exchanges the test answers. A request whose line
// ("GET /containers/json?all=1") has a standing answer gets it at once; any other is held, its
// pool thread blocked, until the test releases it. So a test sees each request the model makes
// and decides, step by step, when and how it ends.
class SteppedTransport final : public DockerAPITransport {
public:
    struct Reply {
        std::string bytes;
        std::exception_ptr error;

        // An HTTP answer with a JSON (or any) body and a Content-Length.
        static Reply json(int status, std::string body);
        static Reply empty(int status);
        // The exchange throws this error, as a failing socket would.
        template <typename E> static Reply failure(E error) {
            return Reply{{}, std::make_exception_ptr(std::move(error))};
        }
    };

    ~SteppedTransport() override;

    std::string send(std::string_view request) const override;
    std::string send(std::string_view request, Timeout timeout) const override;

    // Every request with this line gets this reply at once.
    void answer(const std::string& requestLine, Reply reply);
    void stopAnswering(const std::string& requestLine);

    // Turns the event loop until some request is held; returns the line of the oldest one, or
    // "" when none came (a broken test).
    std::string waitForHeld() const;
    std::size_t held() const;
    // Ends the oldest held request with the reply.
    void release(Reply reply);
    // Ends every held request, now and later, with a transport failure, so no pool thread
    // stays blocked when the test ends.
    void failEverything();

    // The lines of every request so far, in the order they arrived.
    std::vector<std::string> requests() const;
    // The time-out each of those requests was given (none: unbounded), in the same order.
    std::vector<Timeout> timeouts() const;
    // The whole text of the last request with this line, or "".
    std::string lastRequest(const std::string& requestLine) const;

private:
    struct Held {
        std::string line;
        bool done = false;
        Reply reply;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, Reply> standing_;
    mutable std::deque<std::shared_ptr<Held>> held_;
    mutable std::vector<std::string> lines_;
    mutable std::vector<std::string> texts_;
    mutable std::vector<Timeout> timeouts_;
    bool failing_ = false;
};

} // namespace tidewell::test
