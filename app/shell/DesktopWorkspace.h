#pragma once

#include "app/platform/Workspace.h"

namespace tidewell {

// The desktop's browsers: addresses go to the user's default handler; a file is shown selected
// in the file manager through the freedesktop FileManager1 service on the session bus, and when
// no file manager answers there, its folder is opened instead.
class DesktopWorkspace final : public Workspace {
public:
    void openUrl(const QUrl& url) override;
    bool revealFile(const QString& path) override;

    // Asks the session bus's file manager to show `path` selected; false when none answered.
    static bool showItemInFileManager(const QString& path);
};

} // namespace tidewell
