#!/usr/bin/env bash
# Installs every Debian package (and the pinned npm icon package) that building, running
# and testing Tidewell needs. Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    # toolchain and test frameworks
    g++ cmake ninja-build pkg-config git clang libclang-rt-14-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    # core libraries
    nlohmann-json3-dev libssl-dev libicu-dev
    # the programs' allocator
    libmimalloc-dev
    # application
    qt6-base-dev qt6-svg-dev qcoro-qt6-dev libgl-dev libfontconfig-dev
    # the engine used by the Linux runtime and the tests, and the tools the core runs
    podman runc conmon netavark aardvark-dns iptables busybox-static curl lsof procps
    # looking at the windows: offscreen rendering needs fonts
    fonts-dejavu-core
    # YAML readers: the compose editor's tests (yaml-cpp) and its fuzz target (libyaml)
    libyaml-cpp-dev libyaml-dev
    # Compose: Debian has only the standalone docker-compose; the stand-in plugin below uses it
    docker-compose python3-yaml
    # the real application under a virtual display with a tray, driven and photographed by tests
    xvfb trayer xdotool x11-utils imagemagick
    # the idle benchmark closes the window over X
    libxcb1-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
# npm fetches the pinned icon package; a machine may already have Node.js from elsewhere.
if ! command -v npm >/dev/null 2>&1; then
    missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# `docker compose` for the docker CLI: a machine with a real Compose plugin keeps it; elsewhere
# the stand-in (platform/linux/compose) serves it through docker-compose. An older copy of the
# stand-in is replaced.
compose_plugin=/usr/local/lib/docker/cli-plugins/docker-compose
if command -v docker >/dev/null 2>&1; then
    if ! docker compose version >/dev/null 2>&1 ||
        grep -qs tidewell-standin "$compose_plugin"; then
        install -D -m 0755 platform/linux/compose/docker-compose "$compose_plugin"
    fi
fi

if [ -x scripts/setup-icons.sh ]; then
    scripts/setup-icons.sh
fi
