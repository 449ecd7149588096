#!/usr/bin/env bash
# Runs one test program inside a private D-Bus session with its own unlocked GNOME Keyring
# (a real Secret Service), in a throw-away HOME, so tests never touch the user's keyring.
#   with-keyring.sh [--no-login] PROGRAM [ARGS...]
# --no-login starts the keyring as it is before anyone made the login keyring: no default
# collection. The keyring daemon is stopped by its pid when the program ends; the exit code is the
# program's.
set -euo pipefail

if [ "${1:-}" != "--inside-session" ]; then
    root=$(mktemp -d "${TMPDIR:-/tmp}/corvel-keyring.XXXXXX")
    trap 'rm -rf "$root"' EXIT
    mkdir -m 700 "$root/home" "$root/run" "$root/data" "$root/config" "$root/cache"
    export HOME="$root/home" XDG_RUNTIME_DIR="$root/run" XDG_DATA_HOME="$root/data"
    export XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache"
    # QtKeychain picks KWallet on a Plasma desktop; here it must talk to the Secret Service.
    unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION DISPLAY
    unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
    rc=0
    dbus-run-session -- "$0" --inside-session "$@" || rc=$?
    exit "$rc"
fi
shift
login=1
if [ "${1:-}" = "--no-login" ]; then
    login=0
    shift
fi

if [ "$login" = 1 ]; then
    printf 'corvel-test' | gnome-keyring-daemon --foreground --unlock --components=secrets \
        >"$XDG_RUNTIME_DIR/keyring.log" 2>&1 &
else
    gnome-keyring-daemon --foreground --components=secrets </dev/null >"$XDG_RUNTIME_DIR/keyring.log" 2>&1 &
fi
keyring=$!
trap 'kill "$keyring" 2>/dev/null || true; wait "$keyring" 2>/dev/null || true' EXIT

ready=0
for _ in $(seq 1 200); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
        ready=1
        break
    fi
    kill -0 "$keyring" 2>/dev/null || break
    sleep 0.05
done
if [ "$ready" != 1 ]; then
    echo "with-keyring.sh: gnome-keyring-daemon did not come up" >&2
    cat "$XDG_RUNTIME_DIR/keyring.log" >&2 || true
    exit 1
fi

rc=0
"$@" || rc=$?
exit "$rc"
