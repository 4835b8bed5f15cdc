#include "app/shell/FirstPaintReport.h"

#include "app/shell/AfterFirstFrame.h"

#include <cstdio>
#include <cstdlib>

namespace tidewell {

void FirstPaintReport::installIfRequested(QWidget& window) {
    if (std::getenv("TIDEWELL_REPORT_FIRST_PAINT") == nullptr) {
        return;
    }
    AfterFirstFrame::run(window, [] {
        std::fputs("first-paint\n", stdout);
        std::fflush(stdout);
    });
}

} // namespace tidewell
