#!/usr/bin/env bash
# The application's life under a virtual display: two launches at the same moment leave one
# process with one window, which has not loaded the network module; quitting while a Compose run
# that never ends is in flight ends that run and the application within a few seconds; and a
# launch right after the quit shows a window.
#
# The never-ending run: a registered stack whose compose file is a named pipe that no one ever
# writes, so `docker compose config` blocks opening it. The stacks are read as the window first
# shows, with or without a runtime.
# Usage: scripts/app-life.sh <build folder>
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
bundle=$build/Tidewell.app
app=$bundle/Contents/MacOS/TidewellApp

. "$(dirname "$0")/app-session.sh" tidewell-life

cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    stop_runtime "$bundle"
    # Anything still blocked on the pipe is let go.
    [ -p "$stack/compose.yaml" ] && timeout 2 sh -c ": >'$stack/compose.yaml'" 2>/dev/null || true
    rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/app*.log; do [ -f "$log" ] && { echo "== $log" >&2; tail -20 "$log" >&2; }; done
    exit 1
}
windows_of() { # pid: its visible top-level windows named Tidewell
    xdotool search --onlyvisible --pid "$1" --name '^Tidewell$' 2>/dev/null || true
}
apps() { mine -f "^$app"; }

stack=$work/stack
mkdir -p "$stack" "$HOME/Library/Application Support/Tidewell"
mkfifo "$stack/compose.yaml"
cat >"$HOME/Library/Application Support/Tidewell/stacks.json" <<JSON
[{"id":"5C4B1E7A-2D3F-4E6A-9B8C-1A2B3C4D5E6F","name":"stuck","fileURL":"file://$stack/compose.yaml","overrideFiles":[]}]
JSON

start_display

# Two launches at the same moment: one runs, the other asks it to come forward and exits.
"$app" >"$work/app-a.log" 2>&1 &
a=$!
"$app" >"$work/app-b.log" 2>&1 &
b=$!
pids+=($a $b)
wait_for '[ "$(apps | wc -l)" = 1 ]' 60
first=$(apps)
wait_for '[ -n "$(windows_of "$first")" ]' 60
for pid in $a $b; do
    [ "$pid" = "$first" ] || { wait "$pid" || fail "the second launch exited with status $?"; }
done
# The network module comes with the first update check, not with the start.
! grep -q libQt6Network "/proc/$first/maps" || fail "the running application loaded Qt Network"

# The Compose run the window started, blocked on the pipe.
wait_for '[ -n "$(pgrep -P "$first" -f "compose.*$stack/compose.yaml" | head -1)" ]' 120
compose=$(pgrep -P "$first" -f "compose.*$stack/compose.yaml" | head -1)

# Quit from the tray item's menu (its last item).
wait_for '[ -n "$(xdotool search --onlyvisible --class trayer | head -1)" ]' 20
tray=$(xdotool search --onlyvisible --class trayer | head -1)
eval "$(xdotool getwindowgeometry --shell "$tray")"
quit_from_tray() {
    xdotool mousemove $((X + WIDTH - 12)) $((Y + 14)) click 1
    sleep 1
    xdotool key Up Return
}
quit_from_tray
for _ in $(seq 25); do kill -0 "$first" 2>/dev/null || break; sleep 0.2; done
kill -0 "$first" 2>/dev/null && quit_from_tray
# The bound: the run's grace and the workers' wait are a few seconds; a busy machine gets more.
wait_for '! kill -0 "$first" 2>/dev/null' 20
wait "$first" 2>/dev/null || true
running "$compose" && fail "the Compose run (pid $compose) outlived the application"
[ -z "$(pgrep -f "$stack/compose.yaml" || true)" ] || fail "what the Compose run started outlived it"

# A launch right after the quit runs and shows its window.
"$app" >"$work/app-c.log" 2>&1 &
again=$!
pids+=($again)
wait_for '[ -n "$(windows_of "$again")" ]' 60
echo "one of two launches ran; quit ended Compose run $compose; the relaunch shows a window"
