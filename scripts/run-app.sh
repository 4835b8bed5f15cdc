#!/usr/bin/env bash
# Sets up, builds in release and starts the application on this desktop: its window and tray
# item, with the runtime (helper, container system and bridge) it starts from the staged bundle
# build-release/Tidewell.app. Quitting the application leaves the runtime serving the socket.
# TIDEWELL_APPEARANCE=dark or light picks the palette; otherwise the desktop's palette decides.
# On a machine without a display use scripts/run.sh (the runtime helper alone).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=${TIDEWELL_RUN_BUILD_DIR:-$PWD/build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target TidewellApp TidewellRuntime socktainer

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "run-app: no display; scripts/run.sh runs the runtime helper alone" >&2
    exit 1
fi
exec "$build/Tidewell.app/Contents/MacOS/TidewellApp"
