#!/usr/bin/env bash
# Runs one test program on a private D-Bus session with a stand-in desktop portal whose
# FileChooser answers as fake-file-chooser.py says, and Qt's desktop-portal platform theme, so
# the program's file dialogs go through the portal. PORTAL_FOLDER names the portal's folder.
#   with-file-chooser.sh PROGRAM [ARGS...]
# The portal is stopped by its pid when the program ends; the exit code is the program's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != "--inside-session" ]; then
    root=$(mktemp -d "${TMPDIR:-/tmp}/corvel-portal.XXXXXX")
    trap 'rm -rf "$root"' EXIT
    mkdir -m 700 "$root/home" "$root/run" "$root/portal"
    export HOME="$root/home" XDG_RUNTIME_DIR="$root/run" PORTAL_FOLDER="$root/portal"
    export QT_QPA_PLATFORMTHEME=xdgdesktopportal
    unset DBUS_SESSION_BUS_ADDRESS
    rc=0
    dbus-run-session -- "$0" --inside-session "$@" || rc=$?
    exit "$rc"
fi
shift

/usr/bin/python3 "$here/fake-file-chooser.py" "$PORTAL_FOLDER" > "$PORTAL_FOLDER/portal.out" 2>&1 &
portal=$!
# shellcheck disable=SC2317  # run from the EXIT trap
stop() { kill "$portal" 2>/dev/null || true; wait "$portal" 2>/dev/null || true; }
trap stop EXIT
for _ in $(seq 100); do
    grep -q ready "$PORTAL_FOLDER/portal.out" 2>/dev/null && break
    if ! kill -0 "$portal" 2>/dev/null; then
        cat "$PORTAL_FOLDER/portal.out" >&2
        exit 1
    fi
    sleep 0.1
done
grep -q ready "$PORTAL_FOLDER/portal.out"
rc=0
"$@" || rc=$?
exit "$rc"
