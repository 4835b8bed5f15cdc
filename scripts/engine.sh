#!/usr/bin/env bash
# Starts or stops a private Docker-compatible engine (podman's service) for the tests.
#   scripts/engine.sh start DIR   -> serves DIR/podman.sock, with the image localhost/busybox:latest
#   scripts/engine.sh stop DIR    -> stops it and leaves nothing running or mounted under DIR
#   scripts/engine.sh env DIR     -> prints the CONTAINERS_* variables for podman commands by hand
set -euo pipefail
cmd=${1:?start|stop|env}
base=$(realpath -m "${2:?state folder}")
sock=$base/podman.sock
export CONTAINERS_CONF=$base/conf/containers.conf CONTAINERS_STORAGE_CONF=$base/conf/storage.conf

# Engines on one machine share the host's firewall. podman's one default network gives every
# engine the same bridge and the same firewall chains, so one engine's tear-down removed what
# another was setting up ("iptables: No chain/target/match by that name"). Each engine here gets
# a default network of its own: name, bridge, subnet and so chains. The numbers are handed out
# under a lock; a number whose engine folder is gone is free again.
networks=/tmp/tidewell-engine-networks
claim_network() {
    mkdir -p "$networks"
    (
        flock 8
        for n in $(seq 1 250); do
            owner=$(cat "$networks/$n" 2>/dev/null || true)
            if [ "$owner" = "$base" ] || [ -z "$owner" ] || [ ! -d "$owner" ]; then
                echo "$base" >"$networks/$n"
                echo "$n"
                exit 0
            fi
        done
        echo "engine: no free network number in $networks" >&2
        exit 1
    ) 8>"$networks/.lock"
}
release_network() {
    [ -d "$networks" ] || return 0
    (
        flock 8
        for f in "$networks"/[0-9]*; do
            [ -f "$f" ] && [ "$(cat "$f" 2>/dev/null)" = "$base" ] && rm -f "$f"
        done
        true
    ) 8>"$networks/.lock"
}

stop_engine() {
    [ -d "$base" ] || return 0
    if [ -f "$CONTAINERS_CONF" ]; then
        timeout 30 podman rm -af -t 0 >/dev/null 2>&1 || true
        timeout 30 podman network prune -f >/dev/null 2>&1 || true
    fi
    if [ -f "$base/service.pid" ]; then
        pid=$(cat "$base/service.pid")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        rm -f "$base/service.pid"
    fi
    for pid in $(pgrep -f "conmon.*$base/" || true); do kill "$pid" 2>/dev/null || true; done
    { grep " $base/" /proc/mounts || true; } | awk '{print $2}' | sort -r | while read -r m; do umount -l "$m" 2>/dev/null || true; done
    return 0
}

case "$cmd" in
env)
    echo "export CONTAINERS_CONF=$CONTAINERS_CONF CONTAINERS_STORAGE_CONF=$CONTAINERS_STORAGE_CONF"
    ;;
stop)
    stop_engine
    rm -rf "$base" 2>/dev/null || { sleep 1; rm -rf "$base"; }
    release_network
    ;;
start)
    stop_engine
    rm -rf "$base"
    mkdir -p "$base/conf" "$base/networks" "$base/tmp" "$base/rootfs/bin"
    net=$(claim_network)
    nofile=$(ulimit -Hn); { [ "$nofile" = unlimited ] || [ "$nofile" -gt 1048576 ]; } && nofile=1048576
    nproc=$(ulimit -Hu); { [ "$nproc" = unlimited ] || [ "$nproc" -gt 32768 ]; } && nproc=32768
    cat >"$CONTAINERS_CONF" <<CONF
[containers]
default_ulimits = ["nofile=$nofile:$nofile", "nproc=$nproc:$nproc"]
[engine]
runtime = "runc"
cgroup_manager = "cgroupfs"
events_logger = "file"
exit_command_delay = 5
tmp_dir = "$base/tmp"
lock_type = "file"
[network]
network_config_dir = "$base/networks"
default_network = "twe$net"
CONF
    cat >"$base/networks/twe$net.json" <<NET
{"name": "twe$net", "id": "$(head -c 32 /dev/urandom | sha256sum | cut -c1-64)",
 "driver": "bridge", "network_interface": "twe$net", "created": "$(date -u +%Y-%m-%dT%H:%M:%SZ)",
 "subnets": [{"subnet": "10.213.$net.0/24", "gateway": "10.213.$net.1"}],
 "ipv6_enabled": false, "internal": false, "dns_enabled": false,
 "ipam_options": {"driver": "host-local"}}
NET
    printf '[storage]\ndriver = "overlay"\ngraphroot = "%s/root"\nrunroot = "%s/run"\n' "$base" "$base" >"$CONTAINERS_STORAGE_CONF"
    setsid podman system service --time=0 "unix://$sock" >"$base/service.log" 2>&1 </dev/null &
    echo $! >"$base/service.pid"
    for _ in $(seq 1 200); do
        curl -sf --unix-socket "$sock" http://d/_ping >/dev/null 2>&1 && break
        sleep 0.05
    done
    curl -sf --unix-socket "$sock" http://d/_ping >/dev/null || { cat "$base/service.log" >&2; exit 1; }
    # No registry is reachable: the test image is a busybox root file system made here.
    cp /bin/busybox "$base/rootfs/bin/busybox"
    for applet in $("$base/rootfs/bin/busybox" --list); do
        [ "$applet" = busybox ] || ln -sf busybox "$base/rootfs/bin/$applet"
    done
    tar -C "$base/rootfs" -cf "$base/busybox.tar" .
    curl -sf --unix-socket "$sock" -X POST -H 'Content-Type: application/x-tar' \
        --data-binary "@$base/busybox.tar" \
        'http://d/images/create?fromSrc=-&repo=localhost/busybox&tag=latest' >/dev/null
    echo "$sock"
    ;;
*)
    echo "usage: $0 start|stop|env DIR" >&2
    exit 2
    ;;
esac
