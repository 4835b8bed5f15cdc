#include "app/shell/FeedUpdaterLoader.h"

#include "core/runtime/MainBundle.h"

#include <QLibrary>

namespace tidewell {

namespace {
constexpr const char* moduleName = "libTidewellFeedUpdater.so";
}

FeedUpdaterLoader::FeedUpdaterLoader(UpdateFeed feed, QString runningVersion,
                                     UpdatePresenter present, std::filesystem::path module)
    : module_(std::move(module)), feed_(std::move(feed)),
      runningVersion_(std::move(runningVersion)), present_(std::move(present)) {}

FeedUpdaterLoader::~FeedUpdaterLoader() = default;

void FeedUpdaterLoader::checkForUpdates() {
    if (!loaded_) {
        if (module_.empty()) {
            module_ = modulePath();
        }
        // The module stays loaded for the rest of the run (a QLibrary going away does not unload
        // it): the updater made from it lives that long.
        QLibrary library(QString::fromStdString(module_.string()));
        const auto make = reinterpret_cast<Make>(library.resolve(entryPoint));
        if (make == nullptr) {
            UpdateCheckOutcome outcome;
            outcome.kind = UpdateCheckOutcome::Kind::failed;
            outcome.failure = QStringLiteral("the update checker could not be loaded (%1).")
                                  .arg(library.errorString());
            present_(outcome);
            return;
        }
        loaded_.reset(make(feed_, runningVersion_, present_));
    }
    loaded_->checkForUpdates();
}

std::filesystem::path FeedUpdaterLoader::modulePath() {
    if (const auto bundle = MainBundle::bundlePath()) {
        return std::filesystem::path(*bundle) / "Contents/PlugIns" / moduleName;
    }
    return std::filesystem::path(MainBundle::bundleOrExecutableFolder()) / moduleName;
}

} // namespace tidewell
