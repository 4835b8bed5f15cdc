#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace tidewell::test {

// Turns the event loop until the condition holds. The deadline only keeps a broken test from
// hanging; nothing waits for it to pass, so it is one a busy machine never comes near.
inline bool runUntil(const std::function<bool()>& condition, int safetyMilliseconds = 120000) {
    QDeadlineTimer deadline(safetyMilliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!condition()) {
            QThread::msleep(1);
        }
    }
    return true;
}

// Turns the event loop until nothing more is queued, so that every resumption already posted
// has run.
inline void drainEvents() {
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace tidewell::test
