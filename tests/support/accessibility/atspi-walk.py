#!/usr/bin/env python3
"""Prints, as one JSON document, the accessibility tree that the process PID shows over AT-SPI,
as a screen reader reads it: for every node its role, name, description, text, states and
children. Waits up to TIMEOUT seconds for the process to register with the accessibility bus.

    atspi-walk.py PID [TIMEOUT]

Exit codes: 0 with the tree on standard output; 1 when the process never registered or the bus
cannot be reached (the reason on standard error)."""

import json
import sys
import time

import pyatspi

# Roles whose Text interface holds what the user typed or what the node shows; a password
# field's text is never read.
SECRET_ROLES = {"password text"}
MAX_DEPTH = 80


def text_of(acc, role):
    if role in SECRET_ROLES:
        return ""
    try:
        text = acc.queryText()
    except NotImplementedError:
        return ""
    try:
        return text.getText(0, -1) or ""
    except Exception:  # a node that went while it was read
        return ""


def walk(acc, depth=0):
    role = acc.getRoleName()
    node = {
        "role": role,
        "name": acc.name or "",
        "description": acc.description or "",
        "text": text_of(acc, role),
        "states": sorted(pyatspi.stateToString(s) for s in acc.getState().getStates()),
        "children": [],
    }
    if depth < MAX_DEPTH:
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is not None:
                node["children"].append(walk(child, depth + 1))
    return node


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def main():
    pid = int(sys.argv[1])
    timeout = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    deadline = time.monotonic() + timeout
    app = find_app(pid)
    while app is None and time.monotonic() < deadline:
        time.sleep(0.1)
        app = find_app(pid)
    if app is None:
        print(f"process {pid} is not on the accessibility bus", file=sys.stderr)
        return 1
    json.dump(walk(app), sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
