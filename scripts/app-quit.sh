#!/usr/bin/env bash
# Quits the real application under a virtual display while one of its time-limited diagnostic
# children is still running, and checks that quitting ends that child and leaves the runtime
# helper, the bridge and the engine serving the socket.
#
# The container tool is put on TIDEWELL_CONTAINER_PATH as a thin wrapper around the staged one:
# once told to, it holds the application's next `container system status` (the diagnostic the
# monitor runs under its 10-second limit) by turning into a long `sleep`, so that the quit lands
# while that child runs. A child that outlived the application would still be sleeping.
# Usage: scripts/app-quit.sh <build folder>
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
bundle=$build/Tidewell.app
app=$bundle/Contents/MacOS/TidewellApp
tool=$bundle/Contents/Resources/container/bin/container

. "$(dirname "$0")/app-session.sh" tidewell-quit
mkdir -p "$work/bin"
runtime_pids=()

cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${runtime_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    stop_runtime "$bundle"
    rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT

fail() {
    report "$*"
    exit 1
}
trap 'report "line $LINENO: $BASH_COMMAND"' ERR

# The wrapper: everything goes to the staged tool, except the held status of one process. The
# held child waits in a shell builtin (no grandchild to outlive it) and notes a SIGTERM: the
# runner's own time-out starts with one, while quitting kills at once. The note thus tells that
# the child was ended by its limit, not by the quit.
cat >"$work/bin/container" <<EOF
#!/bin/bash
if [ "\$1 \$2" = "system status" ] && [ -f "$work/hold" ] && [ "\$PPID" = "\$(cat "$work/hold")" ]; then
    trap 'touch "$work/timed-out"; exit 143' TERM
    mkfifo "$work/fifo.\$\$" && exec 3<>"$work/fifo.\$\$" && rm -f "$work/fifo.\$\$"
    echo \$\$ >"$work/held.tmp" && mv "$work/held.tmp" "$work/held"
    read -r -t 600 -u 3 || true
    exit 0
fi
exec "$tool" "\$@"
EOF
chmod +x "$work/bin/container"
export TIDEWELL_CONTAINER_PATH=$work/bin/container

start_display

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
wait_for 'api http://d/_ping | grep -q OK' 180

helper=$(pgrep -P "$app_pid" -f "$bundle/Contents/Helpers/TidewellRuntime" | head -1 || true)
bridge=$(mine -f "$bundle/Contents/Helpers/socktainer" | head -1)
[ -n "$helper" ] || fail "the application did not launch the runtime helper"
[ -n "$bridge" ] || fail "no bridge serves the socket"
runtime_pids+=("$helper" "$bridge")

# The tray item first, so that the quit follows the hold at once.
wait_for '[ -n "$(xdotool search --onlyvisible --class trayer | head -1)" ]' 20
tray=$(xdotool search --onlyvisible --class trayer | head -1)
eval "$(xdotool getwindowgeometry --shell "$tray")"
quit_from_tray() { # the tray menu's last item
    xdotool mousemove $((X + WIDTH - 12)) $((Y + 14)) click 1
    sleep 1
    xdotool key Up Return
}

# Hold the application's next status run; the monitor runs it at least every 30 seconds.
echo "$app_pid" >"$work/hold"
wait_for '[ -f "$work/held" ]' 90
held=$(cat "$work/held")
running "$held" || fail "the held diagnostic child is not running"

quit_from_tray
# A menu that opened late gets a second try, well within the child's own limit of 10 seconds.
for _ in $(seq 25); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$app_pid" 2>/dev/null && quit_from_tray
wait_for '! kill -0 "$app_pid" 2>/dev/null' 30
wait "$app_pid" || true

running "$held" && fail "the diagnostic child (pid $held) outlived the application"
[ -f "$work/timed-out" ] && fail "quitting left the diagnostic child to its own time-out"
running "$helper" || fail "the runtime helper (pid $helper) ended with the application"
running "$bridge" || fail "the bridge (pid $bridge) ended with the application"
api http://d/_ping | grep -q OK || fail "the socket no longer answers after quitting"
echo "quit ended the diagnostic child $held; helper $helper and bridge $bridge still serve"
