#include "app/shell/FontWarmUp.h"

#include <fontconfig/fontconfig.h>
#include <system_error>
#include <thread>

namespace tidewell {

void startFontConfigurationLoad() {
    try {
        std::thread([] { FcInit(); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: Qt loads the configuration itself when the first text needs it.
    }
}

} // namespace tidewell
