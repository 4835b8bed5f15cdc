#include "app/updates/UpdateFeedDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace tidewell::UpdateFeedDocument {

namespace {

bool isDotted(const QString& text) {
    static const QRegularExpression dotted(QStringLiteral("^\\d+(\\.\\d+)*$"));
    return dotted.match(text).hasMatch();
}

// The version a dotted text names; nothing when one of its numbers is too large to hold, where
// the reading stops: what came before it is not the version the text names.
std::optional<QVersionNumber> numbersOf(const QString& dottedText) {
    qsizetype end = 0;
    const QVersionNumber version = QVersionNumber::fromString(dottedText, &end);
    if (end != dottedText.size()) {
        return std::nullopt;
    }
    // 1.4 and 1.4.0 are the same version.
    return version.normalized();
}

std::optional<QVersionNumber> readVersion(const QString& text) {
    return isDotted(text) ? numbersOf(text) : std::nullopt;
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
        if (!isDotted(text)) {
            continue;
        }
        // A release numbered beyond what can be compared may be newer than anything else: with
        // it left out, the feed would be judged on the rest, so the feed cannot be read at all.
        const auto version = numbersOf(text);
        if (!version) {
            return std::nullopt;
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
