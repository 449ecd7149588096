#!/usr/bin/env bash
# Runs one test program with the accessibility bus a screen reader talks to: a private D-Bus
# session, in a throw-away HOME, with at-spi-bus-launcher (the accessibility bus and its
# registry) on it, and with --keyring an unlocked GNOME Keyring too (a real Secret Service).
# Qt joins the accessibility bus when QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 is set.
#   with-atspi.sh [--keyring] PROGRAM [ARGS...]
# The X display, if any, is left as it is (run it under xvfb-run). Every process this starts is
# stopped by its pid when the program ends; the exit code is the program's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != "--inside-session" ]; then
    root=$(mktemp -d "${TMPDIR:-/tmp}/corvel-atspi.XXXXXX")
    trap 'rm -rf "$root"' EXIT
    mkdir -m 700 "$root/home" "$root/run" "$root/data" "$root/config" "$root/cache"
    export HOME="$root/home" XDG_RUNTIME_DIR="$root/run" XDG_DATA_HOME="$root/data"
    export XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    # QtKeychain picks KWallet on a Plasma desktop; here it must talk to the Secret Service.
    unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION
    unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL AT_SPI_BUS_ADDRESS
    rc=0
    dbus-run-session -- "$0" --inside-session "$@" || rc=$?
    exit "$rc"
fi
shift
keyring=0
if [ "${1:-}" = "--keyring" ]; then
    keyring=1
    shift
fi

# Every process under `pid`, deepest first, then `pid` itself.
# shellcheck disable=SC2317  # run from the EXIT trap
descendants() {
    local child children
    children=$(cat /proc/"$1"/task/*/children 2>/dev/null || true)
    for child in $children; do
        descendants "$child"
    done
    echo "$1"
}

# The launcher starts the accessibility bus and the registry. It runs as this script's child, so
# that it is waited for; until it owns its name nothing asks for it (a call would have D-Bus
# start a second one).
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$XDG_RUNTIME_DIR/atspi.log" 2>&1 &
launcher=$!
# shellcheck disable=SC2317  # run from the EXIT trap
stop_bus() {
    local pid
    for pid in $(descendants "$launcher"); do
        kill "$pid" 2>/dev/null || true
        # Each is gone (its parent has reaped it) before its parent is stopped.
        for _ in $(seq 1 60); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
    done
    wait "$launcher" 2>/dev/null || true
}
trap stop_bus EXIT

ready=0
for _ in $(seq 1 200); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'; then
        ready=1
        break
    fi
    kill -0 "$launcher" 2>/dev/null || break
    sleep 0.05
done
if [ "$ready" != 1 ]; then
    echo "with-atspi.sh: the accessibility bus did not come up" >&2
    cat "$XDG_RUNTIME_DIR/atspi.log" >&2 || true
    exit 1
fi

rc=0
if [ "$keyring" = 1 ]; then
    bash "$here/../../connection/with-keyring.sh" --inside-session "$@" || rc=$?
else
    "$@" || rc=$?
fi
exit "$rc"
