#pragma once

#include <QString>
#include <QUrl>

namespace tidewell {

// The desktop's file browser and web browser, as the application asks them for things. The
// model and the screens hold this interface so that tests can see what would have opened.
class Workspace {
public:
    virtual ~Workspace() = default;
    // Opens a web address in the user's browser.
    virtual void openUrl(const QUrl& url) = 0;
    // Shows a file in the desktop's file browser with the file selected; false when nothing on
    // the desktop took the request (no file browser, no folder opener).
    virtual bool revealFile(const QString& path) = 0;
};

} // namespace tidewell
