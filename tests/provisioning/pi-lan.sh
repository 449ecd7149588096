#!/usr/bin/env bash
# Runs a program on the "computer" of a small bridged LAN of network namespaces, with machines
# that may be Raspberry Pis beside it. Nothing is routed anywhere else.
#
#   10.78.0.1/24    the computer: the program runs here, with its own system D-Bus, Avahi
#                   daemon, /etc/hosts and /etc/resolv.conf; also interfaces on a /16,
#                   a /31 and 169.254.0.0/16 that no sweep may cover
#   10.78.0.11...   machines 1..N (CORVEL_LAN_MACHINES, default 4), each with its own /run,
#                   system bus and Avahi daemon. Machine k has the Avahi host name given by
#                   CORVEL_LAN_NAMES (word k, default machine-k) and the hardware address given
#                   by CORVEL_LAN_MACS (word k; "-" keeps the kernel's)
#
# The program sees CORVEL_LAN_MACHINE_PIDS (holder pids; enter with `nsenter -t PID -n -m`) and
# CORVEL_LAN_MACHINE_ADDRESSES, both space-separated in machine order. CORVEL_LAN_HOSTS holds
# lines for the computer's /etc/hosts, separated by ",".
#
#   pi-lan.sh PROGRAM [ARGS...]
#
# Exits 77 (skipped) when not root. Everything it starts is stopped by its process id, and
# every namespace is deleted, however the program ends.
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
count=${CORVEL_LAN_MACHINES:-4}
read -r -a names <<<"${CORVEL_LAN_NAMES:-}"
read -r -a macs <<<"${CORVEL_LAN_MACS:-}"
tag="cpl$$"
switch="${tag}s"
work=$(mktemp -d /tmp/corvel-pilan.XXXXXX)
namespaces=()
holders=()

cleanup() {
  local holder f pid
  for holder in "${holders[@]}"; do
    for f in run/avahi-daemon/pid run/dbus/pid; do
      if pid=$(cat "/proc/$holder/root/$f" 2>/dev/null) && [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
      fi
    done
    kill "$holder" 2>/dev/null || true
  done
  # Whatever the program left running in the LAN (a crashed test leaves its machines' servers).
  for ns in "${namespaces[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
      kill "$pid" 2>/dev/null || true
    done
  done
  for ns in "${namespaces[@]}" "$switch"; do
    ip netns del "$ns" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$switch"
ip -n "$switch" link add br0 type bridge
ip -n "$switch" link set br0 up

# Adds a namespace with one leg on the bridge at ADDRESS/24 (interface name: eth0).
add_host() {
  local ns=$1 address=$2 mac=$3
  ip netns add "$ns"
  namespaces+=("$ns")
  ip link add "${ns}x" type veth peer name "${ns}y"
  ip link set "${ns}x" netns "$switch"
  ip link set "${ns}y" netns "$ns"
  ip -n "$ns" link set "${ns}y" name eth0
  if [ -n "$mac" ] && [ "$mac" != "-" ]; then
    ip -n "$ns" link set eth0 address "$mac"
  fi
  ip -n "$switch" link set "${ns}x" master br0
  ip -n "$switch" link set "${ns}x" up
  ip -n "$ns" addr add "$address/24" dev eth0
  ip -n "$ns" link set lo up
  ip -n "$ns" link set eth0 up
}

# Starts the bus and the Avahi daemon in a namespace under a private /run (and, for the
# computer, private /etc/hosts and /etc/resolv.conf), leaving a holder process whose mount and
# network namespaces later commands enter. Prints the holder's pid.
start_host() {
  local ns=$1 name=$2 mounts=${3:-}
  cat >"$work/$ns.conf" <<CONF
[server]
host-name=$name
use-ipv4=yes
use-ipv6=no
allow-interfaces=eth0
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
    $mounts
    mount -t tmpfs -o mode=755 none /run &&
    mkdir -p /run/dbus /run/avahi-daemon &&
    dbus-daemon --system --fork &&
    avahi-daemon -D --no-chroot --no-rlimits -f '$work/$ns.conf' &&
    exec sleep infinity" >"$work/$ns.log" 2>&1 &
  echo $!
}

computer="${tag}c"
add_host "$computer" 10.78.0.1 -
# Interfaces a sweep must leave alone: too wide, too narrow, link-local. Each is a veth whose
# peer waits, unattached and up, in the switch namespace, so that it is up and running.
extra=0
for spec in wide:10.90.0.1/16 narrow:10.91.0.0/31 linklocal:169.254.7.1/24; do
  extra=$((extra + 1))
  ip link add "${tag}e$extra" type veth peer name "${tag}f$extra"
  ip link set "${tag}e$extra" netns "$computer"
  ip link set "${tag}f$extra" netns "$switch"
  ip -n "$computer" link set "${tag}e$extra" name "${spec%%:*}"
  ip -n "$computer" addr add "${spec#*:}" dev "${spec%%:*}"
  ip -n "$computer" link set "${spec%%:*}" up
  ip -n "$switch" link set "${tag}f$extra" up
done

{ echo "127.0.0.1 localhost"; printf '%s\n' "${CORVEL_LAN_HOSTS:-}" | tr ',' '\n'; } >"$work/hosts"
# No name server is reachable: names the hosts file and Avahi cannot answer fail at once.
echo "nameserver 127.0.0.1" >"$work/resolv.conf"
holders+=("$(start_host "$computer" corvel-computer "mount --bind '$work/hosts' /etc/hosts && mount --bind '$work/resolv.conf' /etc/resolv.conf &&")")

pids=()
addresses=()
for k in $(seq 1 "$count"); do
  ns="${tag}m$k"
  address="10.78.0.$((10 + k))"
  add_host "$ns" "$address" "${macs[$((k - 1))]:-}"
  holder=$(start_host "$ns" "${names[$((k - 1))]:-machine-$k}")
  holders+=("$holder")
  pids+=("$holder")
  addresses+=("$address")
done

# Every daemon is up once its socket exists.
for holder in "${holders[@]}"; do
  for _ in $(seq 1 100); do
    [ -S "/proc/$holder/root/run/avahi-daemon/socket" ] && break
    sleep 0.1
  done
  if ! [ -S "/proc/$holder/root/run/avahi-daemon/socket" ]; then
    echo "an Avahi daemon did not start:"
    cat "$work"/*.log
    exit 1
  fi
done

set +e
nsenter -t "${holders[0]}" -n -m -- env CORVEL_LAN_MACHINE_PIDS="${pids[*]}" \
  CORVEL_LAN_MACHINE_ADDRESSES="${addresses[*]}" "$program" "$@"
status=$?
set -e
exit $status
