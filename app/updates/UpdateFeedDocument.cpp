#include "app/updates/UpdateFeedDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace tidewell::UpdateFeedDocument {

namespace {

std::optional<QVersionNumber> readVersion(const QString& text) {
    static const QRegularExpression dotted(QStringLiteral("^\\d+(\\.\\d+)*$"));
    if (!dotted.match(text).hasMatch()) {
        return std::nullopt;
    }
    // 1.4 and 1.4.0 are the same version.
    return QVersionNumber::fromString(text).normalized();
}

} // namespace

std::optional<std::vector<UpdateRelease>> parse(const QByteArray& document) {
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject()) {
        return std::nullopt;
    }
    const QJsonValue releases = json.object().value(QStringLiteral("releases"));
    if (!releases.isArray()) {
        return std::nullopt;
    }
    std::vector<UpdateRelease> result;
    for (const QJsonValue& entry : releases.toArray()) {
        const QJsonObject object = entry.toObject();
        const QString text = object.value(QStringLiteral("version")).toString().trimmed();
        const auto version = readVersion(text);
        if (!version) {
            continue;
        }
        UpdateRelease release{*version, text, std::nullopt};
        const QUrl link(object.value(QStringLiteral("url")).toString().trimmed(), QUrl::StrictMode);
        // The link is opened in the browser on the user's word; nothing but https goes there.
        if (link.isValid() && link.scheme() == QLatin1String("https") && !link.host().isEmpty()) {
            release.link = link;
        }
        result.push_back(std::move(release));
    }
    return result;
}

std::optional<UpdateRelease> newest(const std::vector<UpdateRelease>& releases) {
    std::optional<UpdateRelease> best;
    for (const UpdateRelease& release : releases) {
        if (!best || release.version > best->version) {
            best = release;
        }
    }
    return best;
}

bool isNewer(const UpdateRelease& release, const QString& runningVersion) {
    const auto running = readVersion(runningVersion.trimmed());
    // A build whose own version cannot be read offers whatever the feed holds.
    return !running || release.version.normalized() > *running;
}

} // namespace tidewell::UpdateFeedDocument
