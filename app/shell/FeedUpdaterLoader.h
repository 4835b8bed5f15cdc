#pragma once

#include "app/shell/AppUpdates.h"
#include "app/shell/UpdateCheckOutcome.h"

#include <QString>
#include <filesystem>
#include <memory>

namespace tidewell {

// The updater the application offers: it loads the feed updater, which reads the feed over
// HTTPS, from its own module at the first check and hands every check to it. The network module
// comes with it, so the program starts, and opens its window, without loading it.
class FeedUpdaterLoader final : public Updater {
public:
    // The module's entry point: a new updater for the feed, owned by the caller.
    using Make = Updater* (*)(const UpdateFeed& feed, const QString& runningVersion,
                              const UpdatePresenter& present);
    static constexpr const char* entryPoint = "tidewellMakeFeedUpdater";

    // `module` empty: the running program's own (modulePath()), looked for at the first check,
    // not at launch.
    FeedUpdaterLoader(UpdateFeed feed, QString runningVersion, UpdatePresenter present,
                      std::filesystem::path module = {});
    ~FeedUpdaterLoader() override;

    // A module that cannot be loaded makes the check fail with the loader's reason; the next
    // check tries again.
    void checkForUpdates() override;

    // Where the running program's module lives: Contents/PlugIns in its bundle, else beside the
    // program.
    static std::filesystem::path modulePath();

private:
    std::filesystem::path module_;
    UpdateFeed feed_;
    QString runningVersion_;
    UpdatePresenter present_;
    std::unique_ptr<Updater> loaded_;
};

} // namespace tidewell
