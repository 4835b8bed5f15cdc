#include "app/shell/AppUpdates.h"

#include "app/shell/FeedUpdaterLoader.h"
#include "app/updates/FeedUpdater.h"
#include "app/updates/UpdateFeedDocument.h"
#include "tests/app/support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::runUntil;

class CountingUpdater final : public Updater {
public:
    explicit CountingUpdater(int& checks) : checks_(checks) {}
    void checkForUpdates() override { ++checks_; }

private:
    int& checks_;
};

struct FeedCase {
    const char* name;
    std::optional<std::string> url;
    std::optional<std::string> key;
    bool offered;
};

TEST(AppUpdatesTest, ChecksAreOfferedAndTheUpdaterMadeOnlyForAUsableFeed) {
    const std::string placeholder = UpdateFeed::unsubstitutedKeyPlaceholder;
    const FeedCase cases[] = {
        {"usable", "https://updates.example.com/feed.json", "key", true},
        {"trimmed", "  https://updates.example.com/feed.json\n", "\tkey \n", true},
        {"plain http", "http://updates.example.com/feed.json", "key", false},
        {"no host", "https:///feed.json", "key", false},
        {"no location", std::nullopt, "key", false},
        {"empty location", "", "key", false},
        {"no key", "https://updates.example.com/feed.json", std::nullopt, false},
        {"white space key", "https://updates.example.com/feed.json", " \n\t", false},
        {"placeholder key", "https://updates.example.com/feed.json", placeholder, false},
    };
    for (const FeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        int made = 0;
        int checks = 0;
        AppUpdates updates(c.url, c.key, [&](const UpdateFeed&) {
            ++made;
            return std::make_unique<CountingUpdater>(checks);
        });
        EXPECT_EQ(updates.canCheckForUpdates(), c.offered);
        EXPECT_EQ(made, c.offered ? 1 : 0);
        updates.checkForUpdates();
        EXPECT_EQ(checks, c.offered ? 1 : 0);
    }
}

TEST(AppUpdatesTest, TheFeedDocumentGivesItsNewestReleaseWithAnHttpsLinkOnly) {
    const auto releases = UpdateFeedDocument::parse(R"({"releases": [
        {"version": "1.2.0", "url": "https://example.com/1.2.0"},
        {"version": "1.10.0", "url": "http://example.com/1.10.0"},
        {"version": "nightly", "url": "https://example.com/nightly"},
        {"url": "https://example.com/unversioned"},
        {"version": "1.9.3", "url": "file:///etc/passwd"}
    ]})");
    ASSERT_TRUE(releases);
    ASSERT_EQ(releases->size(), 3u);
    const auto newest = UpdateFeedDocument::newest(*releases);
    ASSERT_TRUE(newest);
    // Numeric comparison: 1.10.0 is newer than 1.9.3 and 1.2.0.
    EXPECT_EQ(newest->versionText, "1.10.0");
    EXPECT_FALSE(newest->link) << "a plain http link is not offered";
    EXPECT_FALSE((*releases)[2].link) << "a file link is not offered";
    EXPECT_EQ((*releases)[0].link, QUrl("https://example.com/1.2.0"));

    for (const char* broken : {"", "[]", "{\"releases\": {}}", "{\"releases\": [", "{}"}) {
        EXPECT_FALSE(UpdateFeedDocument::parse(broken)) << broken;
    }
    EXPECT_FALSE(UpdateFeedDocument::newest({}));
}

TEST(AppUpdatesTest, AReleaseIsNewerOnlyThanAnOlderRunningBuild) {
    const UpdateRelease release{QVersionNumber(1, 4, 0), "1.4.0", std::nullopt};
    EXPECT_TRUE(UpdateFeedDocument::isNewer(release, "1.3.9"));
    EXPECT_TRUE(UpdateFeedDocument::isNewer(release, "1.3"));
    EXPECT_FALSE(UpdateFeedDocument::isNewer(release, "1.4.0"));
    EXPECT_FALSE(UpdateFeedDocument::isNewer(release, "1.4"));
    EXPECT_FALSE(UpdateFeedDocument::isNewer(release, "2.0.0"));

    EXPECT_EQ(FeedUpdater::judge("{\"releases\": []}", "1.0.0").kind,
              UpdateCheckOutcome::Kind::failed);
    EXPECT_EQ(FeedUpdater::judge("not json", "1.0.0").kind, UpdateCheckOutcome::Kind::failed);
}

// A version with a number too large to hold cannot be compared with anything: read up to that
// number only, it passed for an older version while its whole text was handed on as the newest.
TEST(AppUpdatesTest, AFeedVersionWithANumberTooLargeToHoldCannotBeRead) {
    const auto feedListing = [](const std::string& version) {
        return QByteArray::fromStdString(R"({"releases": [{"version": "1.1"}, {"version": ")" +
                                         version + R"("}]})");
    };
    for (const std::string& version :
         {"1." + std::string(500000, '9'), std::string("1.2147483648"), std::string("3000000000"),
          std::string("2.0.99999999999999999999")}) {
        SCOPED_TRACE(version.substr(0, 30));
        EXPECT_FALSE(UpdateFeedDocument::parse(feedListing(version)));
        const auto outcome = FeedUpdater::judge(feedListing(version), "1.0.0");
        EXPECT_EQ(outcome.kind, UpdateCheckOutcome::Kind::failed);
        EXPECT_EQ(outcome.failure, "the update feed could not be read.");
        EXPECT_TRUE(outcome.version.isEmpty());
    }
    // The largest number that fits is read like any other.
    const auto outcome = FeedUpdater::judge(feedListing("1.2147483647"), "1.0.0");
    EXPECT_EQ(outcome.kind, UpdateCheckOutcome::Kind::available);
    EXPECT_EQ(outcome.version, "1.2147483647");
}

// A real TLS server on the loopback address, serving the files of a folder, with a certificate
// made for this run.
class LocalHttpsServer {
public:
    LocalHttpsServer() {
        const QString key = key_ = dir_.filePath("key.pem");
        certificate_ = dir_.filePath("cert.pem");
        const int made = QProcess::execute(
            "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", key, "-out", certificate_, "-days", "1", "-subj",
                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (made != 0) {
            return;
        }
        server_.setWorkingDirectory(dir_.path());
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.setStandardInputFile(QProcess::nullDevice());
        server_.start("openssl", {"s_server", "-accept", "127.0.0.1:0", "-cert", certificate_,
                                  "-key", key, "-HTTP"});
        const QRegularExpression accept("ACCEPT 127\\.0\\.0\\.1:(\\d+)");
        QString output;
        runUntil([&] {
            output += QString::fromLocal8Bit(server_.readAll());
            const auto match = accept.match(output);
            if (match.hasMatch()) {
                port_ = match.captured(1).toInt();
            }
            return port_ != 0 || server_.state() == QProcess::NotRunning;
        });
    }
    ~LocalHttpsServer() {
        server_.kill();
        server_.waitForFinished();
    }

    bool isRunning() const { return port_ != 0; }
    // The server sends each file as it stands, so each holds a whole answer with its length.
    void serve(const QString& name, const QByteArray& body, int status = 200) {
        QFile file(dir_.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("HTTP/1.0 %1 %2\r\nContent-Type: application/json\r\n"
                                  "Content-Length: %3\r\nConnection: close\r\n\r\n")
                       .arg(status)
                       .arg(status == 200 ? "OK" : "Not Found")
                       .arg(body.size())
                       .toLatin1());
        file.write(body);
    }
    std::string url(const QString& name) const {
        return QStringLiteral("https://127.0.0.1:%1/%2").arg(port_).arg(name).toStdString();
    }
    QList<QSslCertificate> certificates() const { return QSslCertificate::fromPath(certificate_); }
    const QString& keyPath() const { return key_; }

private:
    QTemporaryDir dir_;
    QString key_;
    QString certificate_;
    QProcess server_;
    int port_ = 0;
};

// A TLS server in this process, with the certificate of `identity`, that answers every request
// with a head announcing a large feed and then sends one byte of it every 100 ms: a feed that
// keeps trickling in for hours.
class DrippingHttpsServer {
public:
    explicit DrippingHttpsServer(const LocalHttpsServer& identity) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(identity.certificates().value(0));
        QFile key(identity.keyPath());
        key.open(QIODevice::ReadOnly);
        ssl.setPrivateKey(QSslKey(&key, QSsl::Ec));
        server_.setSslConfiguration(ssl);
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_,
                         [this] { answerPending(); });
        server_.listen(QHostAddress::LocalHost, 0);
    }

    std::string url() const {
        return QStringLiteral("https://127.0.0.1:%1/feed.json")
            .arg(server_.serverPort())
            .toStdString();
    }

private:
    void answerPending() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                if (socket->property("dripping").toBool()) {
                    return;
                }
                socket->setProperty("dripping", true);
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "Content-Length: 100000\r\n\r\n{");
                auto* drip = new QTimer(socket);
                QObject::connect(drip, &QTimer::timeout, socket, [socket] { socket->write(" "); });
                drip->start(100);
            });
        }
    }

    QSslServer server_;
};

// Every outcome presented, in order.
struct PresentedOutcomes {
    std::vector<UpdateCheckOutcome> list;
    FeedUpdater::Presenter presenter() {
        return [this](const UpdateCheckOutcome& outcome) { list.push_back(outcome); };
    }
};

std::optional<UpdateCheckOutcome> check(const LocalHttpsServer& server, const QString& name,
                                        const QString& running, bool trust) {
    PresentedOutcomes presented;
    FeedUpdater updater(UpdateFeed{server.url(name), "key"}, running, presented.presenter());
    if (trust) {
        updater.addTrustedCertificates(server.certificates());
    }
    updater.checkForUpdates();
    EXPECT_TRUE(updater.isChecking());
    // A second request while one runs says so at once and leaves the first to finish.
    updater.checkForUpdates();
    EXPECT_EQ(presented.list.size(), 1u);
    EXPECT_EQ(presented.list.at(0).kind, UpdateCheckOutcome::Kind::alreadyChecking);
    EXPECT_EQ(presented.list.at(0).text(running), "A check for updates is already under way.");
    if (!runUntil([&] { return presented.list.size() == 2; })) {
        return std::nullopt;
    }
    return presented.list.back();
}

TEST(AppUpdatesTest, ACheckReadsTheFeedOverHttpsAndReportsANewerVersionWithItsLink) {
    LocalHttpsServer server;
    ASSERT_TRUE(server.isRunning());
    server.serve("feed.json", R"({"releases": [
        {"version": "1.0.0", "url": "https://example.com/1.0.0"},
        {"version": "1.3.0", "url": "https://example.com/download/1.3.0"}]})");

    auto outcome = check(server, "feed.json", "1.2.5", true);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, UpdateCheckOutcome::Kind::available) << outcome->failure.toStdString();
    EXPECT_EQ(outcome->version, "1.3.0");
    EXPECT_EQ(outcome->link, QUrl("https://example.com/download/1.3.0"));
    EXPECT_EQ(outcome->text("1.2.5"), "Tidewell 1.3.0 is available. You are running 1.2.5.");

    outcome = check(server, "feed.json", "1.3.0", true);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, UpdateCheckOutcome::Kind::upToDate);

    server.serve("gone.json", "", 404);
    outcome = check(server, "gone.json", "1.0.0", true);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, UpdateCheckOutcome::Kind::failed);
}

TEST(AppUpdatesTest, AServerWhoseCertificateIsNotTrustedGivesAFailedCheck) {
    LocalHttpsServer server;
    ASSERT_TRUE(server.isRunning());
    server.serve("feed.json", R"({"releases": [{"version": "9.0.0"}]})");

    const auto outcome = check(server, "feed.json", "1.0.0", false);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, UpdateCheckOutcome::Kind::failed);
    EXPECT_TRUE(outcome->version.isEmpty());
}

TEST(AppUpdatesTest, ACheckAfterARefusedOversizedFeedWorksAgain) {
    LocalHttpsServer server;
    ASSERT_TRUE(server.isRunning());
    server.serve("feed.json", QByteArray(FeedUpdater::maximumFeedBytes + 1, ' '));
    PresentedOutcomes presented;
    FeedUpdater updater(UpdateFeed{server.url("feed.json"), "key"}, "1.0.0", presented.presenter());
    updater.addTrustedCertificates(server.certificates());

    updater.checkForUpdates();
    ASSERT_TRUE(runUntil([&] { return presented.list.size() == 1; }));
    EXPECT_EQ(presented.list[0].text("1.0.0"),
              "Could not check for updates: the update feed is too large.");

    server.serve("feed.json", R"({"releases": [{"version": "1.1.0"}]})");
    updater.checkForUpdates();
    ASSERT_TRUE(runUntil([&] { return presented.list.size() == 2; }));
    EXPECT_EQ(presented.list[1].kind, UpdateCheckOutcome::Kind::available)
        << presented.list[1].failure.toStdString();
}

TEST(AppUpdatesTest, AFeedThatKeepsTricklingFailsAtTheCheckDeadline) {
    LocalHttpsServer identity;
    ASSERT_TRUE(identity.isRunning());
    DrippingHttpsServer server(identity);
    PresentedOutcomes presented;
    FeedUpdater updater(UpdateFeed{server.url(), "key"}, "1.0.0", presented.presenter(), nullptr,
                        std::chrono::seconds(2));
    updater.addTrustedCertificates(identity.certificates());

    updater.checkForUpdates();
    ASSERT_TRUE(runUntil([&] { return !presented.list.empty(); }));
    EXPECT_EQ(presented.list[0].text("1.0.0"),
              "Could not check for updates: the update feed did not arrive within 2 seconds.");
    EXPECT_FALSE(updater.isChecking());
}

// The application's updater: the feed updater from its module, loaded at the first check.
TEST(AppUpdatesTest, TheApplicationsUpdaterLoadsTheFeedUpdaterFromItsModuleAtTheFirstCheck) {
    LocalHttpsServer server;
    ASSERT_TRUE(server.isRunning());
    server.serve("feed.json", R"({"releases": [{"version": "9.0.0"}]})");
    PresentedOutcomes presented;
    FeedUpdaterLoader updater(UpdateFeed{server.url("feed.json"), "key"}, "1.0.0",
                              presented.presenter(), TIDEWELL_FEED_UPDATER_MODULE);
    // The module's updater makes the request: the test's server is one the system does not
    // trust, so the check fails for that reason, and the one under way is said to be.
    updater.checkForUpdates();
    updater.checkForUpdates();
    ASSERT_TRUE(runUntil([&] { return presented.list.size() == 2; }));
    EXPECT_EQ(presented.list[0].kind, UpdateCheckOutcome::Kind::alreadyChecking);
    EXPECT_EQ(presented.list[1].kind, UpdateCheckOutcome::Kind::failed);
    EXPECT_FALSE(presented.list[1].failure.contains("could not be loaded"))
        << presented.list[1].failure.toStdString();
}

TEST(AppUpdatesTest, AnUpdaterModuleThatCannotBeLoadedFailsTheCheckWithTheReason) {
    QTemporaryDir folder;
    const std::filesystem::path missing =
        folder.filePath("libTidewellFeedUpdater.so").toStdString();
    PresentedOutcomes presented;
    FeedUpdaterLoader updater(UpdateFeed{"https://example.com/feed.json", "key"}, "1.0.0",
                              presented.presenter(), missing);
    updater.checkForUpdates();
    ASSERT_EQ(presented.list.size(), 1u);
    EXPECT_EQ(presented.list[0].kind, UpdateCheckOutcome::Kind::failed);
    const QString text = presented.list[0].text("1.0.0");
    EXPECT_TRUE(text.startsWith("Could not check for updates: the update checker could not be "
                                "loaded ("))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(missing.string()))) << text.toStdString();
}

} // namespace
} // namespace tidewell
