# Sourced by the scripts that run the real application under a virtual display. It gives the run
# a private temporary home ($work, HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR, TMPDIR) so that the
# runtime the application starts uses temporary storage, names the Docker socket ($socket), and
# offers `pids` (background programs for the caller's clean-up to end), `mine`, `stop_runtime`,
# `api` and `start_display`.
# Usage: . scripts/app-session.sh <name of the temporary folder>
work=$(mktemp -d "/tmp/${1:?folder name}.XXXXXX")
export HOME=$work/home
mkdir -p "$HOME"
export XDG_CONFIG_HOME=$HOME/.config XDG_RUNTIME_DIR=$work/run
# The single-instance socket lives in the runtime folder: a private one keeps an application
# running elsewhere on this machine from answering for this one.
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
socket=$HOME/.socktainer/container.sock
pids=()

# Other tests may run this build's programs at the same time, each under its own home folder:
# only the processes that run under this script's HOME are ours to count or end.
mine() {
    local pid
    for pid in $(pgrep "$@" || true); do
        if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "HOME=$HOME"; then
            echo "$pid"
        fi
    done
}

# Ends what this run started of the runtime, which outlives the application by design. Every
# program of the bundle under this HOME (the application, the helper, the bridge, a run of the
# container tool) is ended and waited for before the container system is stopped: a start still
# waiting for the storage root's lock would otherwise bring the service back after the stop.
stop_runtime() { # bundle
    local pid
    for pid in $(mine -f "$1/Contents/"); do kill "$pid" 2>/dev/null || true; done
    for _ in $(seq 50); do [ -z "$(mine -f "$1/Contents/")" ] && break; sleep 0.2; done
    for pid in $(mine -f "$1/Contents/"); do kill -KILL "$pid" 2>/dev/null || true; done
    "$1/Contents/Resources/container/bin/container" system stop >/dev/null 2>&1 || true
    # A storage mount the engine left behind is let go, or the run's folder could not be removed.
    local target
    for target in $(awk -v w="$work/" 'index($2, w) == 1 { print $2 }' /proc/self/mounts | sort -r); do
        umount -l "$target" 2>/dev/null || true
    done
}

api() { curl -s --max-time 20 --unix-socket "$socket" "$@"; }

# What a failing run saw, on standard error: the step, this HOME's processes, and the last lines
# of the application's logs and of the runtime log.
report() { # step
    {
        echo "FAIL at: $1"
        echo "-- processes under $HOME:"
        local file pid
        for file in $(grep -lzxF "HOME=$HOME" /proc/[0-9]*/environ 2>/dev/null || true); do
            pid=${file#/proc/}
            ps -o pid=,ppid=,stat=,etime=,args= -p "${pid%/environ}" 2>/dev/null || true
        done
        local log
        for log in "$work"/*.log "$HOME/Library/Logs/Tidewell/runtime.log"; do
            [ -f "$log" ] || continue
            echo "-- last lines of $log:"
            tail -25 "$log"
        done
    } >&2
}

# A virtual display with a tray host on it. Xvfb picks a free display itself and writes its
# number: a guessed one may belong to another virtual display on this machine, where this
# program's window would never show. It must not reset when its last client leaves, as it does
# by default: the probe below is such a client, and a reset closes every connection still being
# set up, so the tray host or the program connecting just then would find no display.
start_display() {
    Xvfb -displayfd 3 -noreset -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" \
        >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(head -1 "$work/display") QT_QPA_PLATFORM=xcb
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo >/dev/null 2>&1 || { echo "the virtual display did not start" >&2; return 1; }
    trayer --edge top --align right --widthtype request --height 28 --transparent false \
        --tint 0x808080 >"$work/trayer.log" 2>&1 &
    pids+=($!)
}

# For the scripts that define `fail`: polls a condition (a shell text) up to the given seconds.
wait_for() { # condition, seconds
    for _ in $(seq $(($2 * 5))); do eval "$1" && return 0; sleep 0.2; done
    fail "timed out waiting for: $1"
}
running() { # pid: alive and not a zombie waiting to be reaped
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null || true)
    [ -n "$state" ] && [ "${state:0:1}" != Z ]
}
