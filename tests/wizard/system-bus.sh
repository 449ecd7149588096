#!/bin/sh
# Runs a test with the session bus standing for the system bus (set before the program starts:
# the D-Bus library reads the address once).
DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS"
export DBUS_SYSTEM_BUS_ADDRESS
exec "$@"
