#!/usr/bin/env bash
# Sets up, builds in release and runs Tidewell's main job: the runtime helper, started from the
# staged bundle (build-release/Tidewell.app) with the Linux stand-ins for the container system
# and the bridge. It brings the container system up and then serves the Docker Engine API on
# ~/.socktainer/container.sock in the foreground until it is stopped (Ctrl-C). Its output goes to
# ~/Library/Logs/Tidewell/runtime.log; when it fails, the log's last lines are shown here.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=${TIDEWELL_RUN_BUILD_DIR:-$PWD/build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target TidewellRuntime socktainer

contents=$build/Tidewell.app/Contents
socket=$HOME/.socktainer/container.sock
log=$HOME/Library/Logs/Tidewell/runtime.log
cat <<TEXT
Tidewell runtime starting from $build/Tidewell.app
  log:    $log
  socket: $socket
Try, from another terminal:
  DOCKER_HOST=unix://$socket docker run --rm localhost/busybox:latest echo hello
Stop with Ctrl-C. The container system keeps running until scripts/stop.sh, that is
  $contents/Resources/container/bin/container system stop
stops it; its containers, volumes and images are kept for the next start.
TEXT
# The helper writes only to its log: when it fails, show why here.
status=0
"$contents/Helpers/TidewellRuntime" || status=$?
if [ "$status" -ne 0 ]; then
    echo "The runtime helper ended with status $status. The last lines of its log, $log:" >&2
    tail -n 20 "$log" >&2 2>/dev/null || echo "(the log could not be read)" >&2
    exit "$status"
fi
