#pragma once

#include "app/shell/AppUpdates.h"
#include "app/shell/UpdateCheckOutcome.h"
#include "app/updates/UpdateFeedDocument.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

class QNetworkAccessManager;

namespace tidewell {

// The updater of this platform: it reads the feed over HTTPS, finds the newest version it lists
// and says whether that is newer than the running build, with its link. It never downloads or
// runs anything; the user follows the link if they want the update.
class FeedUpdater final : public QObject, public Updater {
    Q_OBJECT

public:
    using Presenter = UpdatePresenter;

    // Answers larger than this are refused: a feed is a short list.
    static constexpr qint64 maximumFeedBytes = 1 << 20;
    // A check that has not ended by then fails, however steadily the feed trickles in.
    static constexpr std::chrono::milliseconds standardDeadline{30000};

    FeedUpdater(UpdateFeed feed, QString runningVersion, Presenter present,
                QObject* parent = nullptr, std::chrono::milliseconds deadline = standardDeadline);
    ~FeedUpdater() override;

    // Certificates trusted besides the system's (a test's own authority).
    void addTrustedCertificates(const QList<QSslCertificate>& certificates);

    // Starts a check; while one is under way it presents that instead and the running check
    // goes on.
    void checkForUpdates() override;
    bool isChecking() const { return reply_ != nullptr; }

    // The outcome of a fetched feed document.
    static UpdateCheckOutcome judge(const QByteArray& document, const QString& runningVersion);

private:
    void finished();

    UpdateFeed feed_;
    QString runningVersion_;
    Presenter present_;
    QNetworkAccessManager* network_;
    QList<QSslCertificate> extraCertificates_;
    QPointer<QNetworkReply> reply_;
    QTimer* deadlineTimer_;
    bool tooLarge_ = false;
    bool pastDeadline_ = false;
};

} // namespace tidewell
