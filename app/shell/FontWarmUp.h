#pragma once

namespace tidewell {

// Starts reading the system's font configuration on a thread of its own, so that it overlaps the
// connection to the display: the window's first text waits for it otherwise, and a bare window
// never does. Call it first thing in main, before the application object exists. The thread is
// not waited for; the font library takes its first caller's configuration, and a second reader
// at the same moment only repeats the work.
void startFontConfigurationLoad();

} // namespace tidewell
