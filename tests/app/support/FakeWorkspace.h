#pragma once

#include "app/platform/Workspace.h"

#include <QStringList>
#include <QUrl>
#include <vector>

namespace tidewell::test {

// A workspace that records what it was asked to open or reveal.
class FakeWorkspace final : public Workspace {
public:
    std::vector<QUrl> openedUrls;
    QStringList revealedFiles;
    // Whether the desktop has something that shows files.
    bool reveals = true;

    void openUrl(const QUrl& url) override { openedUrls.push_back(url); }
    bool revealFile(const QString& path) override {
        revealedFiles.push_back(path);
        return reveals;
    }
};

} // namespace tidewell::test
