#include "core/api/UnixSocketTransport.h"

#include "core/api/DockerAnswerTooLargeError.h"
#include "core/api/UnixSocketError.h"
#include "fakes/FakeEngine.h"
#include "support/TemporaryDirectory.h"
#include "support/ThrownError.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tidewell {
namespace {

using namespace std::chrono_literals;
using testing::FakeEngine;
using testing::FakeReply;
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
