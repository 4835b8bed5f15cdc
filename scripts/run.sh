#!/usr/bin/env bash
# Sets up, builds in release and runs Tidewell's main job: the runtime helper, started from the
# staged bundle (build-release/Tidewell.app) with the Linux stand-ins for the container system
# and the bridge. It brings the container system up and then serves the Docker Engine API on
# ~/.socktainer/container.sock in the foreground until it is stopped (Ctrl-C). Its output goes to
# ~/Library/Logs/Tidewell/runtime.log.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=${TIDEWELL_RUN_BUILD_DIR:-$PWD/build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target TidewellRuntime socktainer

contents=$build/Tidewell.app/Contents
socket=$HOME/.socktainer/container.sock
cat <<TEXT
Tidewell runtime starting from $build/Tidewell.app
  log:    $HOME/Library/Logs/Tidewell/runtime.log
  socket: $socket
Try, from another terminal:
  DOCKER_HOST=unix://$socket docker run --rm localhost/busybox:latest echo hello
Stop with Ctrl-C; the container system keeps running until
  $contents/Resources/container/bin/container system stop
TEXT
exec "$contents/Helpers/TidewellRuntime"
