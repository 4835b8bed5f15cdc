#include "app/shell/FirstPaintReport.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace tidewell {

void FirstPaintReport::installIfRequested(QWidget& window) {
    if (std::getenv("TIDEWELL_REPORT_FIRST_PAINT") == nullptr) {
        return;
    }
    window.installEventFilter(new FirstPaintReport(window));
}

FirstPaintReport::FirstPaintReport(QWidget& window) : QObject(&window) {}

bool FirstPaintReport::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !reported_) {
        reported_ = true;
        // Queued: the line goes out once this paint has been drawn and flushed to the screen.
        QTimer::singleShot(0, this, [] {
            std::fputs("first-paint\n", stdout);
            std::fflush(stdout);
        });
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tidewell
