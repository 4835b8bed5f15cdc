#include "app/shell/AfterFirstFrame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace tidewell {

void AfterFirstFrame::run(QWidget& window, std::function<void()> work) {
    // Watched on the application, not the window: where opaque children cover every pixel, the
    // window itself gets no paint event, only they do.
    QCoreApplication::instance()->installEventFilter(new AfterFirstFrame(window, std::move(work)));
}

AfterFirstFrame::AfterFirstFrame(QWidget& window, std::function<void()> work)
    : QObject(&window), window_(&window), work_(std::move(work)) {}

bool AfterFirstFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && work_ && watched->isWidgetType()) {
        auto* painted = static_cast<QWidget*>(watched);
        if (painted == window_ || window_->isAncestorOf(painted)) {
            QCoreApplication::instance()->removeEventFilter(this);
            // The work belongs to the window: it is dropped if the window goes before the queue
            // reaches it.
            QTimer::singleShot(0, window_, std::exchange(work_, {}));
            deleteLater();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tidewell
