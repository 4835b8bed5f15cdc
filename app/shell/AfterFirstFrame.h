#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace tidewell {

// Runs work once a window's first frame is on screen: what the first frame does not show (the
// tray item, the search field's clear button) is made after it, so the window appears sooner.
// The work is queued from the first paint of the window or of any widget in it, so it runs after
// that frame has been drawn and flushed. Qt asks the newest event filter first: of two calls for
// one window, the later one's work runs first. Nothing runs when the window goes before its first
// paint.
class AfterFirstFrame : public QObject {
public:
    static void run(QWidget& window, std::function<void()> work);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AfterFirstFrame(QWidget& window, std::function<void()> work);
    QWidget* window_;
    std::function<void()> work_;
};

} // namespace tidewell
