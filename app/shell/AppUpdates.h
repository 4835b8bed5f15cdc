#pragma once

#include "core/runtime/UpdateFeed.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tidewell {

// What checks a resolved feed for a newer build when the user asks.
class Updater {
public:
    virtual ~Updater() = default;
    virtual void checkForUpdates() = 0;
};

// Decides once, at launch, whether this build checks for updates: only when the build-time feed
// location and signing key resolve to a feed. The updater is made (started) only then; without
// one both "Check for Updates…" items stay disabled for the whole run.
class AppUpdates {
public:
    using UpdaterFactory = std::function<std::unique_ptr<Updater>(const UpdateFeed&)>;

    AppUpdates(const std::optional<std::string>& feedURL,
               const std::optional<std::string>& publicKey, const UpdaterFactory& makeUpdater);

    bool canCheckForUpdates() const { return feed_.has_value(); }
    const std::optional<UpdateFeed>& feed() const { return feed_; }

    // Asks the updater for a check; does nothing when checking is not offered.
    void checkForUpdates();

private:
    std::optional<UpdateFeed> feed_;
    std::unique_ptr<Updater> updater_;
};

} // namespace tidewell
