#include "core/api/DockerAPIClient.h"

#include "core/api/CancellationError.h"
#include "core/api/DockerAPIError.h"
#include "core/api/DockerAnswerTooLargeError.h"
#include "core/api/DockerHTTPParseError.h"
#include "core/api/ExchangeCancellation.h"
#include "core/api/UnixSocketError.h"
#include "core/api/UnixSocketTransport.h"
#include "fakes/FakeEngine.h"
#include "support/TemporaryDirectory.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <gtest/gtest.h>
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

// Counts the exchanges of a real socket transport.
class CountingTransport : public DockerAPITransport {
public:
    explicit CountingTransport(std::string path) : inner_(std::move(path)) {}
    std::string send(std::string_view request) const override { return send(request, 5s); }
    std::string send(std::string_view request, Timeout timeout) const override {
        ++sends;
        timeouts.push_back(timeout);
        return inner_.send(request, timeout);
    }
    mutable std::atomic<int> sends{0};
    mutable std::vector<Timeout> timeouts;

private:
    UnixSocketTransport inner_;
};

// Records the pauses instead of taking them.
struct RecordedSleeps {
    std::vector<std::chrono::nanoseconds> delays;
    DockerRetrySleep sleep() {
        return [this](std::chrono::nanoseconds delay, std::stop_token stop) {
            delays.push_back(delay);
            if (stop.stop_requested()) {
                throw CancellationError();
            }
        };
    }
};

template <typename E, typename F> E thrown(F&& call) {
    try {
        call();
    } catch (const E& error) {
        return error;
    }
    ADD_FAILURE() << "expected an error";
    throw std::logic_error("no error");
}

class DockerAPIClientTest : public ::testing::Test {
protected:
    TemporaryDirectory dir;
    FakeEngine engine{dir / "e.sock"};
    RecordedSleeps sleeps;
    DockerAPIClient client{engine.socketPath(), DockerRetryPolicy(3, 250ms), sleeps.sleep()};
};

TEST_F(DockerAPIClientTest, WritesExactlyTheRequestBytes) {
    engine.enqueue(FakeReply::json(200, "{}"));
    engine.enqueue(FakeReply::json(201, "{}"));
    engine.enqueue(FakeReply::json(204, ""));
    client.request("GET", "/containers/json?all=1", std::nullopt, 5s);
    client.request("POST", "/volumes/create", std::string_view(R"({"Name":"v"})"), 5s);
    client.request("POST", "/containers/x/stop", std::string_view(), std::nullopt);
    const auto requests = engine.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].raw, "GET /containers/json?all=1 HTTP/1.1\r\nHost: localhost\r\n"
                               "Connection: close\r\nAccept: application/json\r\n\r\n");
    EXPECT_EQ(requests[1].raw, "POST /volumes/create HTTP/1.1\r\nHost: localhost\r\n"
                               "Connection: close\r\nAccept: application/json\r\n"
                               "Content-Type: application/json\r\nContent-Length: 12\r\n\r\n"
                               R"({"Name":"v"})");
    // An empty body still announces itself.
    EXPECT_EQ(requests[2].raw, "POST /containers/x/stop HTTP/1.1\r\nHost: localhost\r\n"
                               "Connection: close\r\nAccept: application/json\r\n"
                               "Content-Type: application/json\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(DockerAPIClientTest, PassesTheTimeOutToTheTransportUnchanged) {
    auto transport = std::make_shared<CountingTransport>(engine.socketPath());
    DockerAPIClient counted(transport, DockerRetryPolicy(1, 0ms));
    engine.setHandler([](const FakeRequest&) { return FakeReply::text(200, "OK"); });
    counted.request("POST", "/x", std::nullopt, 120s);
    counted.request("GET", "/x", std::nullopt, std::nullopt);
    counted.requestWithRetry("/x");
    const std::vector<DockerAPITransport::Timeout> expected = {120s, std::nullopt, 5s};
    EXPECT_EQ(transport->timeouts, expected);
}

TEST_F(DockerAPIClientTest, NonSuccessStatusesThrowWithTheEnginesMessage) {
    const struct {
        FakeReply reply;
        std::int64_t status;
        std::optional<std::string> message;
        std::string text;
    } cases[] = {
        {FakeReply::json(304, ""), 304, std::nullopt, "Docker API returned status 304."},
        {FakeReply::json(404, R"({"message":"  no such container: x \n"})"), 404,
         "no such container: x", "no such container: x"},
        // A blank JSON message falls back to the body text.
        {FakeReply::json(409, R"( {"message":"   "} )"), 409, R"({"message":"   "})",
         R"({"message":"   "})"},
        {FakeReply::text(500, "\n  plain failure \n"), 500, "plain failure", "plain failure"},
        {FakeReply::text(500, std::string(500, 'e')), 500, std::string(500, 'e'),
         std::string(500, 'e')},
        {FakeReply::text(500, std::string(501, 'e')), 500, std::nullopt,
         "Docker API returned status 500."},
        {FakeReply::text(199, "early"), 199, "early", "early"},
        {FakeReply::text(300, "   "), 300, std::nullopt, "Docker API returned status 300."},
        // Ill-formed bytes become U+FFFD.
        {FakeReply::text(500, "bad \xFF"), 500, "bad \xEF\xBF\xBD", "bad \xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        engine.enqueue(c.reply);
        const auto error =
            thrown<DockerAPIError>([&] { client.request("GET", "/x", std::nullopt, 5s); });
        EXPECT_EQ(error, DockerAPIError::httpStatus(c.status, c.message)) << c.text;
        EXPECT_EQ(error.message(), c.text);
    }
}

TEST(DockerAPIClientFailureMessageTest, CountsUserPerceivedCharacters) {
    // 500 flags of two scalars each (eight bytes apiece) still count as 500 characters.
    std::string flags;
    for (int i = 0; i < 500; ++i) {
        flags += "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    }
    EXPECT_EQ(DockerAPIClient::failureMessage(flags), flags);
    EXPECT_EQ(DockerAPIClient::failureMessage(flags + "x"), std::nullopt);
    EXPECT_EQ(DockerAPIClient::failureMessage(R"({"message":42})"), R"({"message":42})");
}

TEST_F(DockerAPIClientTest, ParseAndTransportErrorsPassThroughUnchanged) {
    engine.enqueue(FakeReply::raw("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(thrown<DockerHTTPParseError>([&] { client.requestWithRetry("/x"); }),
              DockerHTTPParseError(DockerHTTPParseError::Kind::missingHeaderTerminator));
    DockerAPIClient missing((dir / "nothing.sock").string(), DockerRetryPolicy(3, 250ms));
    EXPECT_EQ(thrown<UnixSocketError>([&] { missing.request("GET", "/", std::nullopt, 5s); }),
              UnixSocketError::systemCallFailed(ENOENT));
}

TEST_F(DockerAPIClientTest, RetriesOnlyTransientTransportFailures) {
    // Refused three times: three connection attempts and two pauses.
    const std::string refusing = (dir / "refusing.sock").string();
    const sockaddr_un address = makeUnixSocketAddress(refusing);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    auto refused = std::make_shared<CountingTransport>(refusing);
    DockerAPIClient refusedClient(refused, DockerRetryPolicy(3, 250ms), sleeps.sleep());
    EXPECT_EQ(thrown<UnixSocketError>([&] { refusedClient.requestWithRetry("/containers/json"); }),
              UnixSocketError::systemCallFailed(ECONNREFUSED));
    EXPECT_EQ(refused->sends, 3);
    EXPECT_EQ(sleeps.delays, (std::vector<std::chrono::nanoseconds>{250ms, 250ms}));

    // A missing socket file is not transient: one attempt.
    auto missing = std::make_shared<CountingTransport>((dir / "missing.sock").string());
    DockerAPIClient missingClient(missing, DockerRetryPolicy(3, 250ms), sleeps.sleep());
    EXPECT_EQ(thrown<UnixSocketError>([&] { missingClient.requestWithRetry("/containers/json"); }),
              UnixSocketError::systemCallFailed(ENOENT));
    EXPECT_EQ(missing->sends, 1);

    // A reset is retried; the empty answer that follows is a parse error and final.
    auto counted = std::make_shared<CountingTransport>(engine.socketPath());
    DockerAPIClient retrying(counted, DockerRetryPolicy(3, 250ms), sleeps.sleep());
    engine.enqueue(FakeReply::reset());
    engine.enqueue(FakeReply::closeWithoutReply()); // an empty answer: a parse error, final
    EXPECT_THROW(retrying.requestWithRetry("/x"), DockerHTTPParseError);
    EXPECT_EQ(counted->sends, 2);

    // HTTP failures are final too.
    engine.enqueue(FakeReply::json(500, R"({"message":"boom"})"));
    EXPECT_EQ(thrown<DockerAPIError>([&] { retrying.requestWithRetry("/x"); }),
              DockerAPIError::httpStatus(500, "boom"));
    EXPECT_EQ(counted->sends, 3);
}

TEST(DockerAPIClientRetryTest, TransientFailuresAreTheListedOnes) {
    for (const int number : {EINTR, EPIPE, EAGAIN, ECONNRESET, ENOTCONN, ECONNREFUSED}) {
        EXPECT_TRUE(DockerAPIClient::isTransient(UnixSocketError::systemCallFailed(number)));
    }
    EXPECT_TRUE(DockerAPIClient::isTransient(UnixSocketError::timedOut()));
    for (const int number : {ENOENT, EACCES, ENOTSOCK}) {
        EXPECT_FALSE(DockerAPIClient::isTransient(UnixSocketError::systemCallFailed(number)));
    }
    EXPECT_FALSE(DockerAPIClient::isTransient(UnixSocketError::pathTooLong()));
    EXPECT_FALSE(DockerAPIClient::isTransient(DockerAPIError::invalidResponseBody()));
}

TEST(DockerAPIClientRetryTest, PolicyHasAtLeastOneAttempt) {
    EXPECT_EQ(DockerRetryPolicy(0, 1s).maxAttempts, 1);
    EXPECT_EQ(DockerRetryPolicy(-5, 1s).maxAttempts, 1);
    EXPECT_EQ(DockerRetryPolicy(3, 250ms), DockerRetryPolicy(3, 250ms));
    class TimingOut : public DockerAPITransport {
    public:
        std::string send(std::string_view) const override {
            ++calls;
            throw UnixSocketError::timedOut();
        }
        mutable int calls = 0;
    };
    auto timingOut = std::make_shared<TimingOut>();
    DockerAPIClient once(timingOut, DockerRetryPolicy(0, 1s));
    EXPECT_THROW(once.requestWithRetry("/x"), UnixSocketError);
    EXPECT_EQ(timingOut->calls, 1);
}

TEST_F(DockerAPIClientTest, CancelledRetryPauseStopsFurtherAttempts) {
    engine.setHandler([](const FakeRequest&) { return FakeReply::reset(); });
    engine.enqueue(FakeReply::reset());
    std::stop_source source;
    source.request_stop();
    // The real pause: it must not wait at all once a stop is requested.
    DockerAPIClient slow(engine.socketPath(), DockerRetryPolicy(3, std::chrono::hours(1)));
    EXPECT_THROW(slow.requestWithRetry("/x", source.get_token()), CancellationError);
    EXPECT_EQ(engine.connectionCount(), 1u);
}

TEST_F(DockerAPIClientTest, ACancelledExchangeIsNeitherRetriedNorBegunAgain) {
    engine.setHandler([](const FakeRequest&) { return FakeReply::silence(); });
    auto cancellation = std::make_shared<ExchangeCancellation>();
    const DockerAPIClient cancelled(
        std::make_shared<UnixSocketTransport>(engine.socketPath(), cancellation),
        DockerRetryPolicy(3, 250ms), sleeps.sleep());
    // Cancelled while it waits for the listing: a failure like a time-out would be tried again.
    auto listing = std::async(std::launch::async, [&] { cancelled.listContainers(true); });
    ASSERT_TRUE(engine.waitForRequests(1));
    cancellation->cancel();
    ASSERT_EQ(listing.wait_for(20s), std::future_status::ready);
    EXPECT_THROW(listing.get(), CancellationError);
    // Later calls, retrying or not, end before they reach the engine.
    EXPECT_THROW(cancelled.health(), CancellationError);
    EXPECT_THROW(cancelled.containerLogs("a", std::nullopt), CancellationError);
    EXPECT_EQ(engine.connectionCount(), 1u);
    EXPECT_TRUE(sleeps.delays.empty());
}

TEST(DockerAPIClientSleepTest, PauseWakesWhenStopped) {
    std::stop_source source;
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        source.request_stop();
    });
    EXPECT_THROW(sleepUnlessStopped(std::chrono::hours(1), source.get_token()), CancellationError);
    stopper.join();
    EXPECT_NO_THROW(sleepUnlessStopped(0ms, {}));
}

TEST_F(DockerAPIClientTest, HealthReadsPingVersionAndInfo) {
    engine.enqueue(FakeReply::text(200, "OK\n"));
    engine.enqueue(FakeReply::json(200, R"({"Version":"4.3.1","ApiVersion":"1.41","Os":"linux",
        "Arch":"amd64","Components":[]})"));
    engine.enqueue(FakeReply::json(200, R"({"ServerVersion":"4.3.1","Containers":2,"Images":1})"));
    const RuntimeHealthSnapshot snapshot = client.health();
    EXPECT_TRUE(snapshot.pingOK);
    EXPECT_EQ(snapshot.version.version, "4.3.1");
    EXPECT_EQ(snapshot.version.operatingSystem, "linux");
    EXPECT_EQ(snapshot.version.gitCommit, std::nullopt);
    EXPECT_EQ(snapshot.info.containers, 2);
    const auto requests = engine.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/_ping");
    EXPECT_EQ(requests[1].target, "/version");
    EXPECT_EQ(requests[2].target, "/info");
}

TEST_F(DockerAPIClientTest, HealthFailsOnAnOddPingOrAnUnreadableAnswer) {
    engine.enqueue(FakeReply::text(200, "ok"));
    const DockerAPIError oddPing = thrown<DockerAPIError>([&] { client.health(); });
    EXPECT_EQ(oddPing, DockerAPIError::invalidPingBody());
    EXPECT_EQ(oddPing.message(), "The Docker API answered a ping with something unexpected.");
    EXPECT_EQ(engine.requests().size(), 1u);

    engine.enqueue(FakeReply::text(200, "OK"));
    engine.enqueue(FakeReply::json(200, R"({"Version":4})"));
    EXPECT_EQ(thrown<DockerAPIError>([&] { client.health(); }),
              DockerAPIError::invalidResponseBody());
    EXPECT_EQ(DockerAPIError::invalidResponseBody().message(),
              "The Docker API sent a response that could not be read.");
}

TEST_F(DockerAPIClientTest, PingIsTrueOnlyForOK) {
    const struct {
        FakeReply reply;
        bool result;
    } cases[] = {
        {FakeReply::text(200, "OK"), true},          {FakeReply::text(200, " OK\r\n"), true},
        {FakeReply::chunked(200, {"O", "K"}), true}, {FakeReply::text(200, "ok"), false},
        {FakeReply::text(200, "Okay"), false},       {FakeReply::text(204, ""), false},
    };
    for (const auto& c : cases) {
        engine.enqueue(c.reply);
        EXPECT_EQ(client.ping(), c.result) << c.reply.bytes;
    }
    engine.enqueue(FakeReply::text(500, "OK"));
    EXPECT_THROW(client.ping(), DockerAPIError);
    // Never retried.
    engine.enqueue(FakeReply::reset());
    EXPECT_THROW(client.ping(), UnixSocketError);
    EXPECT_TRUE(sleeps.delays.empty());
}

TEST_F(DockerAPIClientTest, OneClientServesManyThreadsAtOnce) {
    engine.setHandler(
        [](const FakeRequest& request) { return FakeReply::text(200, request.target.substr(1)); });
    std::atomic<int> matched{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const std::string name = std::to_string(t) + "-" + std::to_string(i);
                if (client.request("/" + name).body == name) {
                    ++matched;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(matched, 80);
}

TEST(DockerAPIClientPathTest, PathSegmentsArePercentEncodedByteByByte) {
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"my data", "my%20data"},
        {"a/b", "a%2Fb"},
        {"host:5000/app@sha256", "host%3A5000%2Fapp%40sha256"},
        {"\xC3\xA9", "%C3%A9"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"x?all=1#f%", "x%3Fall%3D1%23f%25"},
        {"id\r\nX-Injected: 1", "id%0D%0AX-Injected%3A%201"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DockerAPIClient::pathEncoded(c.text), c.encoded);
    }
    // A valid container id is unchanged.
    const std::string id = "3f4e8a9c0b1d2e3f4a5b6c7d8e9f0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6e7f";
    EXPECT_EQ(DockerAPIClient::pathEncoded(id), id);
}

// A whole answer of exactly `size` bytes whose body is `open`, spaces, `close`.
std::string answerOfSize(std::size_t size, std::string_view open, std::string_view close) {
    std::size_t padding = 0;
    for (;;) {
        const std::string body = std::string(open) + std::string(padding, ' ') + std::string(close);
        std::string bytes = FakeReply::answer(200, body).bytes;
        if (bytes.size() == size) {
            return bytes;
        }
        padding = padding + size - bytes.size(); // the length's digits may shift it once more
    }
}

TEST(DockerAPIClientAnswerLimitTest, EachKindOfCallReadsUpToItsOwnLimit) {
    TemporaryDirectory dir;
    FakeEngine engine(dir / "e.sock");
    const DockerAnswerLimits limits{64 * 1024, 96 * 1024, 32 * 1024};
    const DockerAPIClient client(engine.socketPath(), DockerRetryPolicy(3, 0ms), {}, limits);
    const struct {
        const char* name;
        std::function<void()> call;
        std::size_t limit;
        std::string_view open;
        std::string_view close;
    } cases[] = {
        {"container list", [&] { client.listContainers(true); }, limits.listing, "[", "]"},
        {"image inspection", [&] { client.inspectImage("busybox"); }, limits.listing, "{", "}"},
        {"disk usage", [&] { client.diskUsage(); }, limits.listing, "{", "}"},
        {"network list", [&] { client.listNetworks(); }, limits.listing, "[", "]"},
        {"volume list", [&] { client.listVolumes(); }, limits.listing, R"({"Volumes":[)", "]}"},
        {"container log", [&] { client.containerLogs("abc", 500); }, limits.logs, "", ""},
        {"pull", [&] { client.pullImage("busybox"); }, limits.other, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.enqueue(FakeReply::raw(answerOfSize(c.limit, c.open, c.close)));
        EXPECT_NO_THROW(c.call());
        const std::size_t connections = engine.connectionCount();
        engine.enqueue(FakeReply::raw(answerOfSize(c.limit + 1, c.open, c.close)));
        EXPECT_EQ(thrown<DockerAnswerTooLargeError>(c.call), DockerAnswerTooLargeError(c.limit));
        EXPECT_EQ(engine.connectionCount(), connections + 1) << "too large is never retried";
    }
}

} // namespace
} // namespace tidewell
