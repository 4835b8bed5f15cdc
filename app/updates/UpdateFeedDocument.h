#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVersionNumber>
#include <optional>
#include <vector>

namespace tidewell {

// One release the update feed lists.
struct UpdateRelease {
    QVersionNumber version;
    QString versionText;
    // Where the user can read about or fetch the release; only an https address is kept.
    std::optional<QUrl> link;

    bool operator==(const UpdateRelease&) const = default;
};

// The update feed's document: a JSON object whose "releases" array holds objects with a
// "version" text (dotted numbers) and an optional "url" text. Entries without a dotted version
// are skipped; a dotted version with a number too large to hold makes the whole feed unreadable.
namespace UpdateFeedDocument {

// The feed's releases; none when the document is not such an object or a version does not fit.
std::optional<std::vector<UpdateRelease>> parse(const QByteArray& document);

// The release with the highest version; none when the list is empty.
std::optional<UpdateRelease> newest(const std::vector<UpdateRelease>& releases);

// True when `release` is newer than the running build's version text.
bool isNewer(const UpdateRelease& release, const QString& runningVersion);

} // namespace UpdateFeedDocument
} // namespace tidewell
