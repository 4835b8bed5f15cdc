#!/usr/bin/env bash
# Stops the container system that scripts/run.sh started: every container is stopped and the
# engine's service ends. Containers, volumes, images and networks are kept for the next start.
# The build folder is the one scripts/run.sh uses ($TIDEWELL_RUN_BUILD_DIR, else build-release).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TIDEWELL_RUN_BUILD_DIR:-$PWD/build-release}
tool=$build/Tidewell.app/Contents/Resources/container/bin/container
if [ ! -x "$tool" ]; then
    echo "stop: $tool is missing; build with scripts/run.sh first" >&2
    exit 1
fi
exec "$tool" system stop
