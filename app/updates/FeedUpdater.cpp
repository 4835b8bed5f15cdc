#include "app/updates/FeedUpdater.h"

#include "app/shell/FeedUpdaterLoader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <type_traits>

namespace tidewell {

FeedUpdater::FeedUpdater(UpdateFeed feed, QString runningVersion, Presenter present,
                         QObject* parent, std::chrono::milliseconds deadline)
    : QObject(parent), feed_(std::move(feed)), runningVersion_(std::move(runningVersion)),
      present_(std::move(present)), network_(new QNetworkAccessManager(this)),
      deadlineTimer_(new QTimer(this)) {
    deadlineTimer_->setSingleShot(true);
    deadlineTimer_->setInterval(deadline);
    connect(deadlineTimer_, &QTimer::timeout, this, [this] {
        if (reply_) {
            pastDeadline_ = true;
            reply_->abort();
        }
    });
}

FeedUpdater::~FeedUpdater() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void FeedUpdater::addTrustedCertificates(const QList<QSslCertificate>& certificates) {
    extraCertificates_.append(certificates);
}

UpdateCheckOutcome FeedUpdater::judge(const QByteArray& document, const QString& runningVersion) {
    UpdateCheckOutcome outcome;
    const auto releases = UpdateFeedDocument::parse(document);
    if (!releases) {
        outcome.failure = QStringLiteral("the update feed could not be read.");
        return outcome;
    }
    const auto newest = UpdateFeedDocument::newest(*releases);
    if (!newest) {
        outcome.failure = QStringLiteral("the update feed lists no version.");
        return outcome;
    }
    outcome.version = newest->versionText;
    outcome.link = newest->link;
    outcome.kind = UpdateFeedDocument::isNewer(*newest, runningVersion)
                       ? UpdateCheckOutcome::Kind::available
                       : UpdateCheckOutcome::Kind::upToDate;
    return outcome;
}

void FeedUpdater::checkForUpdates() {
    if (reply_) {
        if (present_) {
            UpdateCheckOutcome outcome;
            outcome.kind = UpdateCheckOutcome::Kind::alreadyChecking;
            present_(outcome);
        }
        return;
    }
    QNetworkRequest request(QUrl(QString::fromStdString(feed_.url)));
    // Never from https down to http, and never endlessly.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // A feed is one small document; plain HTTP/1.1 is all a feed host has to speak.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!extraCertificates_.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(extraCertificates_);
        request.setSslConfiguration(ssl);
    }
    tooLarge_ = false;
    pastDeadline_ = false;
    reply_ = network_->get(request);
    // One deadline for the whole check; Qt's transfer time-out restarts at every byte.
    deadlineTimer_->start();
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > maximumFeedBytes && reply_) {
            tooLarge_ = true;
            reply_->abort();
        }
    });
    connect(reply_, &QNetworkReply::finished, this, &FeedUpdater::finished);
}

void FeedUpdater::finished() {
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    if (reply == nullptr) {
        return;
    }
    deadlineTimer_->stop();
    reply->deleteLater();
    UpdateCheckOutcome outcome;
    if (tooLarge_ || reply->bytesAvailable() > maximumFeedBytes) {
        outcome.failure = QStringLiteral("the update feed is too large.");
    } else if (pastDeadline_) {
        outcome.failure =
            QStringLiteral("the update feed did not arrive within %1 seconds.")
                .arg(std::chrono::duration<double>(deadlineTimer_->intervalAsDuration()).count());
    } else if (reply->error() != QNetworkReply::NoError) {
        outcome.failure = reply->errorString();
    } else {
        outcome = judge(reply->read(maximumFeedBytes), runningVersion_);
    }
    if (present_) {
        present_(outcome);
    }
}

} // namespace tidewell

// The module's entry point (FeedUpdaterLoader::Make), looked up by name when the application loads
// the module.
extern "C" Q_DECL_EXPORT tidewell::Updater*
tidewellMakeFeedUpdater(const tidewell::UpdateFeed& feed, const QString& runningVersion,
                        const tidewell::UpdatePresenter& present) {
    return new tidewell::FeedUpdater(feed, runningVersion, present);
}
static_assert(
    std::is_same_v<decltype(&tidewellMakeFeedUpdater), tidewell::FeedUpdaterLoader::Make>);
