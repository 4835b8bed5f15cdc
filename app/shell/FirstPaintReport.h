#pragma once

#include <QObject>

class QWidget;

namespace tidewell {

// Tells a watching program when the window's first frame is on screen: with
// TIDEWELL_REPORT_FIRST_PAINT set, one line "first-paint" goes to standard output once the first
// paint of the window has been handled. The start-up benchmark times the program by it; without
// the variable nothing is installed.
class FirstPaintReport : public QObject {
public:
    static void installIfRequested(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FirstPaintReport(QWidget& window);
    bool reported_ = false;
};

} // namespace tidewell
