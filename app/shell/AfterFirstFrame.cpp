#include "app/shell/AfterFirstFrame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace tidewell {

void AfterFirstFrame::run(QWidget& window, std::function<void()> work) {
    window.installEventFilter(new AfterFirstFrame(window, std::move(work)));
}

AfterFirstFrame::AfterFirstFrame(QWidget& window, std::function<void()> work)
    : QObject(&window), work_(std::move(work)) {}

bool AfterFirstFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && work_) {
        watched->removeEventFilter(this);
        // The work belongs to the window: it is dropped if the window goes before the queue
        // reaches it.
        QTimer::singleShot(0, watched, std::exchange(work_, {}));
        deleteLater();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tidewell
