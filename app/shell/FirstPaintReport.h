#pragma once

class QWidget;

namespace tidewell {

// Tells a watching program when the window's first frame is on screen: with
// TIDEWELL_REPORT_FIRST_PAINT set, one line "first-paint" goes to standard output once the first
// paint of the window has been handled. The start-up benchmark times the program by it; without
// the variable nothing is installed. Install it after everything else that waits for the first
// frame, so that the line goes out before that work runs.
namespace FirstPaintReport {
void installIfRequested(QWidget& window);
}

} // namespace tidewell
