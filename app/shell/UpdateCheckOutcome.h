#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

namespace tidewell {

class Workspace;

// What one check found.
struct UpdateCheckOutcome {
    // alreadyChecking: the request came while an earlier check was still under way, which goes
    // on and reports for itself.
    enum class Kind { upToDate, available, failed, alreadyChecking };
    Kind kind = Kind::failed;
    // The newest version the feed lists (empty when the check failed or it lists none).
    QString version;
    std::optional<QUrl> link;
    // Why the check failed.
    QString failure;

    // The sentence shown to the user.
    QString text(const QString& runningVersion) const;
};

// What a check's outcome is handed to.
using UpdatePresenter = std::function<void(const UpdateCheckOutcome&)>;

// Shows an outcome in a window-modal message opened with open(); an available update offers a
// button that opens its link through the workspace.
void presentUpdateOutcome(const UpdateCheckOutcome& outcome, const QString& runningVersion,
                          Workspace& workspace, QWidget* parent);

} // namespace tidewell
