#include "app/shell/SingleInstance.h"

#include "tests/app/support/EventLoop.h"

#include <QLocalServer>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tidewell {
namespace {

QString uniqueIdentifier() {
    return "com.tidewell.test." + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TEST(SingleInstanceTest, ALaterInstanceAsksTheFirstToComeForwardAndDoesNotRun) {
    const QString identifier = uniqueIdentifier();
    SingleInstance first(identifier);
    ASSERT_TRUE(first.claim());
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });

    SingleInstance second(identifier);
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(test::runUntil([&] { return activations == 1; }));

    // Another product (another identifier) runs beside it.
    SingleInstance other(uniqueIdentifier());
    EXPECT_TRUE(other.claim());
    test::drainEvents();
    EXPECT_EQ(activations, 1);
}

TEST(SingleInstanceTest, WithoutAnIdentifierEveryInstanceRuns) {
    SingleInstance first{QString()};
    SingleInstance second{QString()};
    EXPECT_TRUE(first.claim());
    EXPECT_TRUE(second.claim());
}

TEST(SingleInstanceTest, ASocketLeftByAnInstanceThatDiedDoesNotStopTheNextOne) {
    const QString identifier = uniqueIdentifier();
    // Find where the name lives, then leave a dead socket file there.
    QString path;
    {
        QLocalServer probe;
        ASSERT_TRUE(probe.listen(SingleInstance::serverName(identifier)));
        path = probe.fullServerName();
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    std::memcpy(address.sun_path, bytes.constData(), bytes.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    SingleInstance next(identifier);
    EXPECT_TRUE(next.claim());
    SingleInstance later(identifier);
    EXPECT_FALSE(later.claim());
}

} // namespace
} // namespace tidewell
