#!/usr/bin/env bash
# Runs the real application under a virtual display, with the real runtime coming up in a
# temporary home folder, and writes pictures of it to <build>/screenshots:
#   starting-<palette>.png, running-<palette>.png, images-<palette>.png, volumes-<palette>.png,
#   networks-<palette>.png, tray-menu-<palette>.png, stopped-<palette>.png
# It also checks that a second launch exits at once and leaves one instance running.
# Usage: scripts/app-screenshots.sh <build folder>
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
app=$build/Tidewell.app/Contents/MacOS/TidewellApp
shots=$build/screenshots
mkdir -p "$shots"

. "$(dirname "$0")/app-session.sh" tidewell-app

cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    stop_runtime "$build/Tidewell.app"
    rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT
# Any step that fails says where, and what was running and logged then.
step=setup
trap 'report "$step (line $LINENO: $BASH_COMMAND)"' ERR

start_display

wait_for() { # condition, seconds
    for _ in $(seq $(($2 * 5))); do eval "$1" && return 0; sleep 0.2; done
    step="timed out waiting for: $1"
    return 1
}
window_id() { xdotool search --onlyvisible --name '^Tidewell$' 2>/dev/null | head -1; }
shot() { # name
    local id; id=$(window_id)
    sleep 0.8
    import -window "$id" "$shots/$1-$palette.png"
}
click_sidebar_row() { # row index from the top (0 = Containers)
    local id; id=$(window_id)
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove --window "$id" 60 $((68 + 28 * $1)) click 1
}

seed_engine() {
    # A busybox image, a volume, a network and two containers (one running) from the engine.
    local root=$work/rootfs
    mkdir -p "$root/bin"
    cp /bin/busybox "$root/bin/busybox"
    for applet in sh sleep echo; do ln -sf busybox "$root/bin/$applet"; done
    tar -C "$root" -cf "$work/rootfs.tar" .
    api -X POST -H 'Content-Type: application/x-tar' --data-binary "@$work/rootfs.tar" \
        "http://d/images/create?fromSrc=-&repo=localhost/busybox&tag=latest" >/dev/null
    api -X POST -H 'Content-Type: application/json' -d '{"Name":"app-data"}' \
        http://d/volumes/create >/dev/null
    api -X POST -H 'Content-Type: application/json' -d '{"Name":"backend"}' \
        http://d/networks/create >/dev/null
    api -X POST -H 'Content-Type: application/json' \
        -d '{"Image":"localhost/busybox:latest","Cmd":["sleep","600"]}' \
        "http://d/containers/create?name=web" >/dev/null
    api -X POST http://d/containers/web/start >/dev/null
    api -X POST -H 'Content-Type: application/json' \
        -d '{"Image":"localhost/busybox:latest","Cmd":["echo","done"]}' \
        "http://d/containers/create?name=migrate" >/dev/null
}

for palette in dark light; do
    step="$palette: start the application"
    TIDEWELL_APPEARANCE=$palette "$app" >"$work/app-$palette.log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)
    wait_for '[ -n "$(window_id)" ]' 30
    shot starting

    step="$palette: wait for the socket"
    wait_for 'api http://d/_ping | grep -q OK' 120
    step="$palette: seed the engine and launch a second instance"
    if [ "$palette" = dark ]; then
        seed_engine
        # A second launch brings the first window forward and quits by itself; the limit only
        # guards against one that never quits, since a loaded machine starts it slowly.
        timeout 120 "$app" >/dev/null 2>&1
        [ "$(mine -f "^$app" | wc -l)" = 1 ] || { report "a second instance kept running"; exit 1; }
    fi
    # The monitor lists containers every 3 seconds.
    sleep 7
    step="$palette: pictures of the screens"
    shot running
    click_sidebar_row 2; shot images
    click_sidebar_row 3; shot volumes
    click_sidebar_row 4; shot networks
    click_sidebar_row 0

    step="$palette: the tray menu"
    tray=$(xdotool search --onlyvisible --class trayer | head -1)
    eval "$(xdotool getwindowgeometry --shell "$tray")"
    # The tray menu: the icon sits at the right end of the tray at the top of the screen.
    xdotool mousemove $((X + WIDTH - 12)) $((Y + 14)) click 1
    sleep 1.2
    import -window root -crop 700x320+700+0 "$shots/tray-menu-$palette.png"
    xdotool key Escape

    # The bridge goes away: the window shows the runtime stopped.
    step="$palette: the runtime stopped"
    for pid in $(mine -f "$build/Tidewell.app/Contents/Helpers/socktainer"); do
        kill "$pid"
    done
    sleep 8
    shot stopped

    # Quit from the tray menu (its last item).
    step="$palette: quit from the tray"
    xdotool mousemove $((X + WIDTH - 12)) $((Y + 14)) click 1
    sleep 1
    xdotool key Up Return
    wait "$app_pid" || true
    rm -f "$socket"
done
ls "$shots"
