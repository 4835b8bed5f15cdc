#include "AppUpdates.h"

namespace tidewell {

AppUpdates::AppUpdates(const std::optional<std::string>& feedURL,
                       const std::optional<std::string>& publicKey,
                       const UpdaterFactory& makeUpdater)
    : feed_(UpdateFeed::resolve(feedURL, publicKey)) {
    if (feed_ && makeUpdater) {
        updater_ = makeUpdater(*feed_);
    }
}

void AppUpdates::checkForUpdates() {
    if (canCheckForUpdates() && updater_) {
        updater_->checkForUpdates();
    }
}

} // namespace tidewell
