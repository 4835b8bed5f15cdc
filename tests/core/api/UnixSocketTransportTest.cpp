#include "core/api/UnixSocketTransport.h"

#include "core/api/CancellationError.h"
#include "core/api/DockerAnswerTooLargeError.h"
#include "core/api/ExchangeCancellation.h"
#include "core/api/UnixSocketError.h"
#include "fakes/FakeEngine.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tidewell {
namespace {

using namespace std::chrono_literals;
using testing::FakeEngine;
using testing::FakeReply;
using testing::FakeRequest;
using testing::TemporaryDirectory;

const std::string kRequest = "GET /_ping HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";

UnixSocketError exchangeError(const std::string& path, std::string_view request = kRequest,
                              DockerAPITransport::Timeout timeout = 5s) {
    return testing::thrownError([&] { UnixSocketTransport::sendBlocking(request, path, timeout); },
                                UnixSocketError::timedOut());
}

// A path of exactly `length` bytes inside `dir`, made of a padding folder and a file name.
std::string pathOfLength(const std::filesystem::path& dir, std::size_t length) {
    std::string base = dir.string() + "/";
    std::string folder = base + std::string(length - base.size() - 4, 'd');
    std::filesystem::create_directories(folder);
    return folder + "/s.k";
}

TEST(UnixSocketTransportTest, PathLimitIs103Utf8BytesCheckedBeforeAnySocket) {
    const std::string longest(103, 'a');
    const sockaddr_un address = makeUnixSocketAddress(longest);
    EXPECT_EQ(address.sun_family, AF_UNIX);
    EXPECT_EQ(std::string(address.sun_path), longest);
    EXPECT_EQ(address.sun_path[103], '\0');

    EXPECT_THROW(makeUnixSocketAddress(std::string(104, 'a')), UnixSocketError);
    // 52 two-byte characters are 104 bytes.
    std::string accented;
    for (int i = 0; i < 52; ++i) {
        accented += "\xC3\xA9";
    }
    EXPECT_EQ(exchangeError(accented), UnixSocketError::pathTooLong());
    EXPECT_EQ(exchangeError("/nonexistent/" + std::string(91, 'x')),
              UnixSocketError::pathTooLong());
    // 103 bytes go on to the file system.
    EXPECT_EQ(exchangeError("/nonexistent/" + std::string(90, 'x')),
              UnixSocketError::systemCallFailed(ENOENT));
}

TEST(UnixSocketTransportTest, ExchangesOverASocketWhosePathHasExactly103Bytes) {
    TemporaryDirectory dir;
    const std::string path = pathOfLength(dir.path(), 103);
    ASSERT_EQ(path.size(), 103u);
    FakeEngine engine(path);
    engine.enqueue(FakeReply::text(200, "OK"));
    const std::string answer = UnixSocketTransport(path).send(kRequest);
    EXPECT_TRUE(answer.ends_with("\r\n\r\nOK")) << answer;
    ASSERT_EQ(engine.requests().size(), 1u);
    EXPECT_EQ(engine.requests()[0].raw, kRequest);
}

TEST(UnixSocketTransportTest, MissingFileAndFileWithoutListenerFailWithTheirErrorNumbers) {
    TemporaryDirectory dir;
    EXPECT_EQ(exchangeError((dir / "missing.sock").string()),
              UnixSocketError::systemCallFailed(ENOENT));

    // A socket file whose socket was bound and closed: nobody listens there.
    const std::string stale = (dir / "stale.sock").string();
    const sockaddr_un address = makeUnixSocketAddress(stale);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_EQ(exchangeError(stale), UnixSocketError::systemCallFailed(ECONNREFUSED));
}

TEST(UnixSocketTransportTest, PeerThatClosesWithoutAnsweringYieldsAnEmptyAnswer) {
    TemporaryDirectory dir;
    FakeEngine engine(dir / "e.sock");
    engine.enqueue(FakeReply::closeWithoutReply());
    EXPECT_EQ(UnixSocketTransport(engine.socketPath()).send(kRequest), "");
    EXPECT_EQ(engine.requests().at(0).target, "/_ping");
}

TEST(UnixSocketTransportTest, SilentPeerTimesOut) {
    TemporaryDirectory dir;
    FakeEngine engine(dir / "e.sock");
    engine.enqueue(FakeReply::silence());
    EXPECT_EQ(exchangeError(engine.socketPath(), kRequest, 1s), UnixSocketError::timedOut());
}

TEST(UnixSocketTransportTest, ListenerThatNeverAcceptsTimesOut) {
    TemporaryDirectory dir;
    FakeEngine engine(dir / "e.sock", FakeEngine::Accepting::never);
    // The first connection waits in the backlog and hears nothing; the next finds it full.
    EXPECT_EQ(exchangeError(engine.socketPath(), kRequest, 200ms), UnixSocketError::timedOut());
    EXPECT_EQ(exchangeError(engine.socketPath(), kRequest, 200ms), UnixSocketError::timedOut());
}

TEST(UnixSocketTransportTest, LargeAnswerArrivesWholeAndInOrder) {
    TemporaryDirectory dir;
    FakeEngine engine(dir / "e.sock");
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>((i * 7919) % 251);
    }
    const FakeReply reply = FakeReply::raw(body);
    engine.enqueue(reply);
    EXPECT_EQ(UnixSocketTransport(engine.socketPath()).send(kRequest), body);
}

TEST(UnixSocketTransportTest, TimeOutIsADeadlineForTheWholeAnswer) {
    TemporaryDirectory dir;
    FakeEngine engine(dir / "e.sock");
    const std::string answer = "HTTP/1.1 200 OK\r\n\r\n" + std::string(40, 'x');
    // A byte every 100 ms: each read is quick, the whole answer takes near 6 s.
    engine.enqueue(FakeReply::raw(answer).dripped(1, 100ms));
    EXPECT_EQ(exchangeError(engine.socketPath(), kRequest, 1s), UnixSocketError::timedOut());
    // Without a time-out a slow answer arrives whole, however long it takes.
    engine.enqueue(FakeReply::raw(answer).dripped(6, 100ms));
    EXPECT_EQ(UnixSocketTransport::sendBlocking(kRequest, engine.socketPath(), std::nullopt),
              answer);
}

TEST(UnixSocketTransportTest, AnAnswerPastItsLimitFailsNamingTheLimit) {
    TemporaryDirectory dir;
    FakeEngine engine(dir / "e.sock");
    constexpr std::size_t limit = 64 * 1024;
    const struct {
        std::size_t size;
        bool fits;
    } cases[] = {{limit, true}, {limit + 1, false}, {8 * 1024 * 1024, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string answer(c.size, 'a');
        engine.enqueue(FakeReply::raw(answer));
        const UnixSocketTransport transport(engine.socketPath());
        if (c.fits) {
            EXPECT_EQ(transport.sendBounded(kRequest, 5s, limit), answer);
            continue;
        }
        const auto error = testing::thrownError([&] { transport.sendBounded(kRequest, 5s, limit); },
                                                DockerAnswerTooLargeError(0));
        EXPECT_EQ(error, DockerAnswerTooLargeError(limit));
        EXPECT_EQ(error.message(), "Docker's answer was larger than 64 KiB, the most accepted "
                                   "for this request; it was dropped.");
    }
}

TEST(UnixSocketTransportTest, WritingToAPeerThatClosedGivesEpipeAndNoSignal) {
    TemporaryDirectory dir;
    FakeEngine engine(dir / "e.sock");
    engine.enqueue(FakeReply::closeAtOnce());
    // Far more than the socket buffers hold, so writing is still going on when the peer closes.
    const std::string request(16 * 1024 * 1024, 'x');
    EXPECT_EQ(exchangeError(engine.socketPath(), request),
              UnixSocketError::systemCallFailed(EPIPE));
}

TEST(UnixSocketTransportTest, PeerThatDropsTheUnreadRequestResetsTheConnection) {
    TemporaryDirectory dir;
    FakeEngine engine(dir / "e.sock");
    engine.enqueue(FakeReply::reset());
    EXPECT_EQ(exchangeError(engine.socketPath()), UnixSocketError::systemCallFailed(ECONNRESET));
}

// One exchange run on a thread of its own, for a test to end it from outside. The exchange must
// own what it uses; declare this before the peer it talks to: should the exchange never end,
// the peer goes first and takes the connection with it, so that the join at the end can't hang.
class ExchangeOnThread {
public:
    ExchangeOnThread() = default;
    ExchangeOnThread(const ExchangeOnThread&) = delete;
    ExchangeOnThread& operator=(const ExchangeOnThread&) = delete;
    ~ExchangeOnThread() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void start(std::function<std::string()> exchange) {
        ended_ = outcome_.get_future();
        thread_ = std::thread([this, exchange = std::move(exchange)] {
            try {
                exchange();
                outcome_.set_value("answered");
            } catch (const CancellationError&) {
                outcome_.set_value("cancelled");
            } catch (const std::exception& error) {
                outcome_.set_value(error.what());
            }
        });
    }

    // How the exchange ended ("cancelled", "answered" or its error), or nothing while it runs
    // on after `limit`.
    std::optional<std::string> outcome(std::chrono::milliseconds limit) {
        if (ended_.wait_for(limit) != std::future_status::ready) {
            return std::nullopt;
        }
        return ended_.get();
    }

private:
    std::promise<std::string> outcome_;
    std::future<std::string> ended_;
    std::thread thread_;
};

// A peer that accepts a connection and then neither reads nor answers, until it is gone.
class DeafPeer {
public:
    explicit DeafPeer(std::string path) : path_(std::move(path)) {
        const sockaddr_un address = makeUnixSocketAddress(path_);
        listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(listening_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listening_, 4) != 0) {
            throw std::runtime_error(std::strerror(errno));
        }
    }
    ~DeafPeer() {
        if (connection_ >= 0) {
            ::close(connection_);
        }
        ::close(listening_);
        ::unlink(path_.c_str());
    }
    DeafPeer(const DeafPeer&) = delete;
    DeafPeer& operator=(const DeafPeer&) = delete;

    const std::string& path() const { return path_; }

    // Takes the next connection; false when none came within `limit`.
    bool accept(std::chrono::milliseconds limit) {
        pollfd waiter{listening_, POLLIN, 0};
        if (::poll(&waiter, 1, static_cast<int>(limit.count())) != 1) {
            return false;
        }
        connection_ = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
        return connection_ >= 0;
    }

    // Bytes the other side wrote that wait unread here.
    std::size_t unread() const {
        int count = 0;
        return ::ioctl(connection_, FIONREAD, &count) == 0 ? static_cast<std::size_t>(count) : 0;
    }

    // Reads what is left; true when the other side's end of the connection then arrives within
    // `limit`.
    bool readsToTheEnd(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        char scratch[64 * 1024];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waiter{connection_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&waiter, 1, static_cast<int>(left.count())) != 1) {
                return false;
            }
            const ssize_t count = ::read(connection_, scratch, sizeof scratch);
            if (count <= 0) {
                return true;
            }
        }
    }

private:
    std::string path_;
    int listening_ = -1;
    int connection_ = -1;
};

// Far longer than a cancelled exchange takes to end on a busy machine, far shorter than one
// that is not cancelled.
constexpr std::chrono::seconds kCancelledWithin{20};

TEST(UnixSocketTransportCancellationTest, AnExchangeWaitingOnItsPeerEndsWhenCancelled) {
    const std::string slowAnswer = "HTTP/1.1 200 OK\r\n\r\n" + std::string(100000, 'x');
    const struct {
        const char* name;
        FakeReply reply;
        DockerAPITransport::Timeout timeout;
    } cases[] = {
        {"silent, no time-out", FakeReply::silence(), std::nullopt},
        {"dripping, no time-out", FakeReply::raw(slowAnswer).dripped(1, 50ms), std::nullopt},
        {"silent, long time-out", FakeReply::silence(), std::chrono::minutes(10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeOnThread exchange;
        TemporaryDirectory dir;
        auto engine = std::make_unique<FakeEngine>(dir / "e.sock");
        engine->enqueue(c.reply);
        auto cancellation = std::make_shared<ExchangeCancellation>();
        const UnixSocketTransport transport(engine->socketPath(), cancellation);
        exchange.start(
            [transport, timeout = c.timeout] { return transport.send(kRequest, timeout); });
        // The peer has the whole request: the exchange now waits for the answer.
        ASSERT_TRUE(engine->waitForRequests(1));
        std::this_thread::sleep_for(100ms);

        cancellation->cancel();
        const auto outcome = exchange.outcome(kCancelledWithin);
        ASSERT_TRUE(outcome.has_value()) << "the exchange went on after the cancel";
        EXPECT_EQ(*outcome, "cancelled");
    }
}

TEST(UnixSocketTransportCancellationTest, AnExchangeBlockedWritingEndsAndClosesItsSocket) {
    TemporaryDirectory dir;
    ExchangeOnThread exchange;
    DeafPeer peer((dir / "deaf.sock").string());
    auto cancellation = std::make_shared<ExchangeCancellation>();
    const UnixSocketTransport transport(peer.path(), cancellation);
    // Far more than the socket buffers hold: the writer waits for a reader that never comes.
    const std::string request(16 * 1024 * 1024, 'x');
    exchange.start([transport, request] { return transport.send(request, std::nullopt); });
    ASSERT_TRUE(peer.accept(kCancelledWithin));
    for (int i = 0; i < 200 && peer.unread() < 64 * 1024; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_GE(peer.unread(), 64 * 1024u);

    cancellation->cancel();
    const auto outcome = exchange.outcome(kCancelledWithin);
    ASSERT_TRUE(outcome.has_value()) << "the exchange went on after the cancel";
    EXPECT_EQ(*outcome, "cancelled");
    // The exchange's side is closed: what it wrote is followed by the end of the connection.
    EXPECT_TRUE(peer.readsToTheEnd(kCancelledWithin));
}

TEST(UnixSocketTransportCancellationTest, AnExchangeBegunAfterTheCancelFailsWithoutConnecting) {
    TemporaryDirectory dir;
    FakeEngine engine(dir / "e.sock");
    engine.setHandler([](const FakeRequest&) { return FakeReply::text(200, "OK"); });
    auto cancellation = std::make_shared<ExchangeCancellation>();
    const UnixSocketTransport cancelled(engine.socketPath(), cancellation);
    EXPECT_TRUE(cancelled.send(kRequest).ends_with("OK"));

    cancellation->cancel();
    cancellation->cancel(); // a second trigger changes nothing
    const std::function<void()> calls[] = {
        [&] { cancelled.send(kRequest); },
        [&] { cancelled.send(kRequest, std::nullopt); },
        [&] { cancelled.sendBounded(kRequest, 5s, 1024); },
        [&] {
            UnixSocketTransport::sendBlocking(kRequest, engine.socketPath(), std::nullopt,
                                              DockerAPITransport::unlimitedAnswer,
                                              cancellation.get());
        },
    };
    for (const auto& call : calls) {
        EXPECT_THROW(call(), CancellationError);
    }
    EXPECT_EQ(engine.connectionCount(), 1u);
    // A transport of its own on the same socket goes on as before.
    EXPECT_TRUE(UnixSocketTransport(engine.socketPath()).send(kRequest).ends_with("OK"));
}

TEST(UnixSocketTransportCancellationTest, TheTriggerIsSeenByPollAndNotInherited) {
    ExchangeCancellation cancellation;
    EXPECT_NE(::fcntl(cancellation.descriptor(), F_GETFD) & FD_CLOEXEC, 0);
    pollfd waiter{cancellation.descriptor(), POLLIN, 0};
    EXPECT_EQ(::poll(&waiter, 1, 0), 0);
    EXPECT_FALSE(cancellation.cancelled());
    EXPECT_NO_THROW(cancellation.throwIfCancelled());

    std::thread trigger([&] { cancellation.cancel(); });
    trigger.join();
    // Readable for every poller, however many look and however often.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(::poll(&waiter, 1, 0), 1);
    }
    EXPECT_TRUE(cancellation.cancelled());
    EXPECT_THROW(cancellation.throwIfCancelled(), CancellationError);
}

TEST(UnixSocketTransportTest, ErrorsRenderAsTheirCaseNames) {
    EXPECT_EQ(UnixSocketError::pathTooLong().message(), "pathTooLong");
    EXPECT_EQ(UnixSocketError::timedOut().message(), "timedOut");
    EXPECT_EQ(UnixSocketError::systemCallFailed(ENOENT).message(),
              "systemCallFailed(" + std::to_string(ENOENT) + ")");
    EXPECT_NE(UnixSocketError::systemCallFailed(ENOENT),
              UnixSocketError::systemCallFailed(ECONNREFUSED));
    EXPECT_EQ(DockerAnswerTooLargeError(1024).rendering(), "answerTooLarge(1024)");
}

TEST(UnixSocketTransportTest, AnswerLimitsReadInWholeBinaryUnits) {
    const std::pair<std::size_t, std::string> cases[] = {
        {256u << 20, "256 MiB"},   {1u << 30, "1 GiB"},  {64u << 10, "64 KiB"},
        {1536u << 10, "1536 KiB"}, {1000, "1000 bytes"}, {1, "1 byte"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(DockerAnswerTooLargeError::formatLimit(bytes), text);
    }
}

} // namespace
} // namespace tidewell
