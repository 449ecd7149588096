#!/usr/bin/env python3
"""Listens, as a screen reader does, to the accessibility events that the process PID sends over
AT-SPI, and prints those between two marks as one JSON document: for each event its type (such as
"object:state-changed:showing"), the role and name of the node that sent it, detail1 and the
seconds since the first mark.

    atspi-listen.py PID MARK

The process under test says where listening begins and ends by renaming a node of its own: to
MARK-start-N (N counting up), then to MARK-end. The marks come through the same bus connection
as the events, so nothing sent in between is lost or counted twice; the mark node's own events
are left out. The listener prints "ready" once it has asked for the events, "started" once it has
heard a start mark (until then the process renames the node again and again: Qt sends events
only after it has learnt that somebody listens), and the JSON after the end mark.

Exit codes: 0 with the events on standard output; 1 when the bus cannot be reached."""

import json
import sys
import time

import pyatspi

EVENT_KINDS = ["object:", "window:", "focus:"]


def main():
    pid = int(sys.argv[1])
    mark = sys.argv[2]
    start_mark = mark + "-start-"
    end_mark = mark + "-end"
    state = {"started": None, "events": []}

    def on_event(event):
        try:
            source = event.source
            if source is None or source.get_process_id() != pid:
                return
            name = source.name or ""
            role = source.getRoleName()
        except Exception:  # a node that went before it was read
            name, role = "", ""
        if state["started"] is None:
            if name.startswith(start_mark):
                state["started"] = time.monotonic()
                print("started", flush=True)
            return
        if name == end_mark:
            json.dump(state["events"], sys.stdout)
            sys.stdout.write("\n")
            sys.stdout.flush()
            pyatspi.Registry.stop()
            return
        if name.startswith(mark):
            return
        state["events"].append({
            "type": event.type,
            "role": role,
            "name": name,
            "detail1": event.detail1,
            "at": round(time.monotonic() - state["started"], 3),
        })

    try:
        pyatspi.Registry.registerEventListener(on_event, *EVENT_KINDS)
    except Exception as error:  # no bus
        print(f"the accessibility bus cannot be reached: {error}", file=sys.stderr)
        return 1
    print("ready", flush=True)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
