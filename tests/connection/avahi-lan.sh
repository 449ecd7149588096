#!/usr/bin/env bash
# Runs a test program inside a small LAN: two network namespaces joined by a veth pair
# (10.77.0.1 and 10.77.0.2, no route anywhere else), each with its own system D-Bus and Avahi
# daemon on a private /run. The program runs in the second namespace; the first one's holder
# process id is in CORVEL_LAN_PEER so the program can start publishers and hubs there with
# `nsenter -t $CORVEL_LAN_PEER -n -m`; CORVEL_LAN_AVAHI_CONF and CORVEL_LAN_PEER_AVAHI_CONF name
# the configurations of its own and the peer namespace's daemons, for a program that restarts them.
#
#   avahi-lan.sh PROGRAM [ARGS...]
#
# Exits 77 (skipped) when not root. Everything it starts is stopped by its process id, and both
# namespaces are deleted, however the program ends.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: this test builds network namespaces with their own Avahi daemons, which needs root."
  exit 77
fi
for tool in ip nsenter dbus-daemon avahi-daemon avahi-publish; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh"; exit 1; }
done

program=$1
shift
tag="cvl$$"
nsa="${tag}a"
nsb="${tag}b"
work=$(mktemp -d /tmp/corvel-lan.XXXXXX)
holder_a=""
holder_b=""

stop_daemons() {
  local holder=$1
  [ -n "$holder" ] || return 0
  local f pid
  for f in run/avahi-daemon/pid run/dbus/pid; do
    if pid=$(cat "/proc/$holder/root/$f" 2>/dev/null) && [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
    fi
  done
  kill "$holder" 2>/dev/null || true
}

cleanup() {
  stop_daemons "$holder_a"
  stop_daemons "$holder_b"
  ip netns del "$nsa" 2>/dev/null || true
  ip netns del "$nsb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$nsa"
ip netns add "$nsb"
ip link add "$nsa" type veth peer name "$nsb"
ip link set "$nsa" netns "$nsa"
ip link set "$nsb" netns "$nsb"
ip -n "$nsa" addr add 10.77.0.1/24 dev "$nsa"
ip -n "$nsb" addr add 10.77.0.2/24 dev "$nsb"
for ns in "$nsa" "$nsb"; do
  ip -n "$ns" link set lo up
  ip -n "$ns" link set "$ns" up
done

# Starts the bus and the Avahi daemon in a namespace and leaves a holder process whose mount
# and network namespaces later commands enter. Prints the holder's pid.
start_lan_host() {
  local ns=$1 name=$2
  cat >"$work/$ns.conf" <<CONF
[server]
host-name=$name
use-ipv4=yes
use-ipv6=no
allow-interfaces=$ns
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-workstation=no
publish-hinfo=no
[reflector]
[rlimits]
CONF
  ip netns exec "$ns" sh -c "
    mount -t tmpfs -o mode=755 none /run &&
    mkdir -p /run/dbus /run/avahi-daemon &&
    dbus-daemon --system --fork &&
    avahi-daemon -D --no-chroot --no-rlimits -f '$work/$ns.conf' &&
    exec sleep infinity" >"$work/$ns.log" 2>&1 &
  echo $!
}

holder_a=$(start_lan_host "$nsa" corvel-lan-a)
holder_b=$(start_lan_host "$nsb" corvel-lan-b)

# Both daemons are up once their sockets exist.
for _ in $(seq 1 100); do
  if [ -S "/proc/$holder_a/root/run/avahi-daemon/socket" ] && [ -S "/proc/$holder_b/root/run/avahi-daemon/socket" ]; then
    break
  fi
  sleep 0.1
done
if ! [ -S "/proc/$holder_a/root/run/avahi-daemon/socket" ] || ! [ -S "/proc/$holder_b/root/run/avahi-daemon/socket" ]; then
  echo "the Avahi daemons did not start:"
  cat "$work"/*.log
  exit 1
fi

set +e
nsenter -t "$holder_b" -n -m -- env CORVEL_LAN_PEER="$holder_a" CORVEL_LAN_PEER_ADDRESS=10.77.0.1 \
  CORVEL_LAN_AVAHI_CONF="$work/$nsb.conf" CORVEL_LAN_PEER_AVAHI_CONF="$work/$nsa.conf" "$program" "$@"
status=$?
set -e
exit $status
